// A small query cache: entries by key, kept fresh for a time, never retried.
import { signal, type Signal } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";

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

const entradas = new Map<string, Entrada>();
// Bumped when the cache is cleared, so that screens on view fetch again.
const era = signal(0);
const chaveDe = (k: unknown[]): string => JSON.stringify(k);

function entrada(chave: unknown[], funcao: () => Promise<unknown>): Entrada {
  const k = chaveDe(chave);
  let e = entradas.get(k);
  if (!e) {
    e = { dados: signal(undefined), erro: signal(null), aCarregar: signal(false), quando: 0, promessa: null, funcao, vistas: 0 };
    entradas.set(k, e);
  }
  e.funcao = funcao;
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
  useEffect(() => {
    if (!activa) return;
    e.vistas++;
    if (!(e.quando && Date.now() - e.quando < frescoMs)) buscar(e).catch(() => {});
    const t = intervaloMs ? setInterval(() => buscar(e).catch(() => {}), intervaloMs) : undefined;
    return () => {
      e.vistas--;
      if (t) clearInterval(t);
    };
  }, [k, activa, geracao]);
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
  for (const e of entradas.values()) {
    e.quando = 0;
    e.dados.value = undefined;
    e.erro.value = null;
  }
  era.value++;
}
