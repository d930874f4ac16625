// A small query cache: entries by key, kept fresh for a time, never retried.
// An entry no screen on view keeps is forgotten, with whatever it held (a
// whole list), unless it is still fresh for those who asked it to be (a
// lookup table asked again within its time); of those, only the most recently
// used few are kept.
import { signal, type Signal } from "@preact/signals";
import { useEffect, useRef, useState } from "preact/hooks";

type Entrada = {
  chave: string;
  dados: Signal<unknown>;
  erro: Signal<Error | null>;
  aCarregar: Signal<boolean>;
  quando: number;
  /** The longest time its askers take its value as fresh. */
  frescoMs: number;
  promessa: Promise<unknown> | null;
  /** The call of the last asker; dropped when no screen keeps the entry (it may hold that screen). */
  funcao: (() => Promise<unknown>) | null;
  /** Screens on view that keep this entry active. */
  vistas: number;
};

/** The most entries kept, fresh, that no screen on view keeps. */
export const CONSULTAS_GUARDADAS = 8;

// In the order of their last use, the least recent first.
const entradas = new Map<string, Entrada>();
// Bumped when the cache is cleared, so that screens on view fetch again.
const era = signal(0);
const chaveDe = (k: unknown[]): string => JSON.stringify(k);
const fresca = (e: Entrada, frescoMs: number): boolean => !!e.quando && Date.now() - e.quando < frescoMs;

function entrada(chave: unknown[], funcao: () => Promise<unknown>, frescoMs: number): Entrada {
  const k = chaveDe(chave);
  let e = entradas.get(k);
  if (e) entradas.delete(k);
  else e = { chave: k, dados: signal(undefined), erro: signal(null), aCarregar: signal(false), quando: 0, frescoMs, promessa: null, funcao, vistas: 0 };
  entradas.set(k, e);
  e.funcao = funcao;
  e.frescoMs = Math.max(e.frescoMs, frescoMs);
  if (entradas.size > CONSULTAS_GUARDADAS) esquecerAntigas();
  return e;
}

/** Forgets an entry no screen keeps, waiting for no answer and no longer fresh for its askers. */
function largar(e: Entrada): void {
  if (e.vistas || e.promessa) return;
  e.funcao = null;
  if (!(fresca(e, e.frescoMs) && e.erro.value === null) && entradas.get(e.chave) === e) entradas.delete(e.chave);
}

/**
 * Forgets the least recently used entries that no screen keeps and that wait
 * for no answer, until at most CONSULTAS_GUARDADAS such entries are left.
 */
function esquecerAntigas(): void {
  let sobram = -CONSULTAS_GUARDADAS;
  for (const e of entradas.values()) if (!e.vistas) sobram++;
  for (const [k, e] of entradas) {
    if (sobram <= 0) return;
    if (e.vistas || e.promessa) continue;
    entradas.delete(k);
    sobram--;
  }
}

/**
 * Whether the entry a screen drew with still stands for its key: put back
 * when it was forgotten between the screen's drawing and its taking it on
 * (the screen keeps it from now on); false when another entry stands for the key by now.
 */
function retomar(e: Entrada): boolean {
  const actual = entradas.get(e.chave);
  if (!actual) entradas.set(e.chave, e);
  return !actual || actual === e;
}

function buscar(e: Entrada): Promise<unknown> {
  if (e.promessa) return e.promessa;
  e.aCarregar.value = true;
  e.promessa = e
    .funcao!()
    .then((d) => {
      e.dados.value = d;
      e.erro.value = null;
      e.quando = Date.now();
      return d;
    })
    .catch((x) => {
      e.erro.value = x instanceof Error ? x : new Error(String(x));
      e.quando = Date.now();
      throw x;
    })
    .finally(() => {
      e.aCarregar.value = false;
      e.promessa = null;
      largar(e);
    });
  return e.promessa;
}

/** The cached value of a key, fetched when older than `frescoMs`. */
export function obterConsulta<T>(chave: unknown[], funcao: () => Promise<T>, frescoMs = 0): Promise<T> {
  const e = entrada(chave, funcao, frescoMs);
  if (fresca(e, frescoMs) && e.erro.value === null) {
    largar(e);
    return Promise.resolve(e.dados.value as T);
  }
  return buscar(e) as Promise<T>;
}

/**
 * The value of a key, fetched when the screen shows it. With `manter`, while a
 * new key's value is on its way the screen keeps the value it had (a list keeps
 * its rows until the next search's answer): `anteriores` then says so.
 */
export function useConsulta<T>(
  chave: unknown[],
  funcao: () => Promise<T>,
  opcoes: { frescoMs?: number; activa?: boolean; intervaloMs?: number; manter?: boolean } = {},
): { dados: T | undefined; anteriores: boolean; erro: Error | null; aCarregar: boolean; refazer: () => Promise<unknown> } {
  const { frescoMs = 0, activa = true, intervaloMs, manter = false } = opcoes;
  const e = entrada(chave, funcao, frescoMs);
  const geracao = era.value;
  const actuais = e.dados.value as T | undefined;
  const ultimos = useRef(actuais);
  if (actuais !== undefined) ultimos.current = actuais;
  const dados = actuais === undefined && manter ? ultimos.current : actuais;
  // Drawn again with the key's entry, when another came to stand for it before this screen took its own on.
  const [, redesenhar] = useState(0);
  useEffect(() => {
    if (!activa) return;
    if (!retomar(e)) return void redesenhar((n) => n + 1);
    e.vistas++;
    e.funcao = funcao;
    if (!fresca(e, frescoMs)) buscar(e).catch(() => {});
    const t = intervaloMs ? setInterval(() => buscar(e).catch(() => {}), intervaloMs) : undefined;
    return () => {
      e.vistas--;
      if (t) clearInterval(t);
      largar(e);
    };
  }, [e, activa, geracao]);
  return {
    dados,
    anteriores: dados !== actuais,
    erro: e.erro.value,
    aCarregar: e.aCarregar.value || (activa && !e.quando),
    refazer: () => (e.funcao = funcao, buscar(e).catch(() => {})),
  };
}

/**
 * Marks the entries under `prefixo` stale; those a screen on view keeps active
 * are fetched again at once, the others when next asked for (an inactive
 * entry may hold a call that is not valid yet, as the record of a dialog
 * whose record is not saved yet).
 */
export function invalidar(prefixo?: unknown[]): void {
  for (const [k, e] of entradas) {
    if (!prefixo || k.startsWith(chaveDe(prefixo).slice(0, -1))) {
      e.quando = 0;
      if (e.vistas > 0) buscar(e).catch(() => {});
      else largar(e);
    }
  }
}

/** Forgets every cached value; the screens on view fetch theirs again. */
export function limparConsultas(): void {
  for (const [k, e] of entradas) {
    e.quando = 0;
    e.dados.value = undefined;
    e.erro.value = null;
    if (!e.vistas && !e.promessa) entradas.delete(k);
  }
  era.value++;
}
