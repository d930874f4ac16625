// A small query cache: entries by key, kept fresh for a time, never retried.
// The entries no screen on view keeps are few: beyond the most recently used
// of them (a screen opened again shows its last answer while the next comes),
// the oldest are forgotten, with whatever they held (a whole list).
import { signal, type Signal } from "@preact/signals";
import { useEffect, useRef, useState } from "preact/hooks";

type Entrada = {
  dados: Signal<unknown>;
  erro: Signal<Error | null>;
  aCarregar: Signal<boolean>;
  quando: number;
  promessa: Promise<unknown> | null;
  funcao: () => Promise<unknown>;
  /** Screens on view that keep this entry active. */
  vistas: number;
};

/** The most entries kept that no screen on view keeps. */
export const CONSULTAS_GUARDADAS = 8;

// In the order of their last use, the least recent first.
const entradas = new Map<string, Entrada>();
// Bumped when the cache is cleared, so that screens on view fetch again.
const era = signal(0);
const chaveDe = (k: unknown[]): string => JSON.stringify(k);

function entrada(chave: unknown[], funcao: () => Promise<unknown>): Entrada {
  const k = chaveDe(chave);
  let e = entradas.get(k);
  if (e) entradas.delete(k);
  else e = { dados: signal(undefined), erro: signal(null), aCarregar: signal(false), quando: 0, promessa: null, funcao, vistas: 0 };
  entradas.set(k, e);
  e.funcao = funcao;
  if (entradas.size > CONSULTAS_GUARDADAS) esquecerAntigas();
  return e;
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
 * The entry of `k` that a screen drew with: put back when it was forgotten
 * between the screen's drawing and its taking it on (the screen keeps it from
 * now on); null when another entry stands for the key by now.
 */
function retomar(k: string, e: Entrada): Entrada | null {
  const actual = entradas.get(k);
  if (actual && actual !== e) return null;
  if (!actual) entradas.set(k, e);
  return e;
}

function buscar(e: Entrada): Promise<unknown> {
  if (e.promessa) return e.promessa;
  e.aCarregar.value = true;
  e.promessa = e
    .funcao()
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
    });
  return e.promessa;
}

/** The cached value of a key, fetched when older than `frescoMs`. */
export function obterConsulta<T>(chave: unknown[], funcao: () => Promise<T>, frescoMs = 0): Promise<T> {
  const e = entrada(chave, funcao);
  if (e.quando && Date.now() - e.quando < frescoMs && e.erro.value === null) return Promise.resolve(e.dados.value as T);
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
  const e = entrada(chave, funcao);
  const k = chaveDe(chave);
  const geracao = era.value;
  const actuais = e.dados.value as T | undefined;
  const ultimos = useRef(actuais);
  if (actuais !== undefined) ultimos.current = actuais;
  const dados = actuais === undefined && manter ? ultimos.current : actuais;
  // Drawn again with the key's entry, when another came to stand for it before this screen took its own on.
  const [, redesenhar] = useState(0);
  useEffect(() => {
    if (!activa) return;
    if (!retomar(k, e)) return void redesenhar((n) => n + 1);
    e.vistas++;
    if (!(e.quando && Date.now() - e.quando < frescoMs)) buscar(e).catch(() => {});
    const t = intervaloMs ? setInterval(() => buscar(e).catch(() => {}), intervaloMs) : undefined;
    return () => {
      e.vistas--;
      if (t) clearInterval(t);
      if (!e.vistas && entradas.size > CONSULTAS_GUARDADAS) esquecerAntigas();
    };
  }, [e, activa, geracao]);
  return {
    dados,
    anteriores: dados !== actuais,
    erro: e.erro.value,
    aCarregar: e.aCarregar.value || (activa && !e.quando),
    refazer: () => buscar(e).catch(() => {}),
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
