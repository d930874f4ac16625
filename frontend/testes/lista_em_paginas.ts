// A screen's list served a page at a time as the server does it (the first
// page with the whole filter's figures, the next ones after a row's key), each
// answer given at once or held until released; the observer of the row at the
// table's end; and what the table shows.
import { act } from "preact/test-utils";
import { afterEach, beforeEach, vi } from "vitest";

type Pedido = { params: any; soltar: () => void };
type Aviso = (e: { isIntersecting: boolean }[]) => void;

/**
 * `lista` in pages: a call with `resumo` gets `primeira` of its first `limite`
 * rows, one with `apos` the `limite` rows after the row of that key (-1: all of them).
 * While `segurar(true)`, the answers wait for their `soltar()`.
 */
export function listaEmPaginas<L extends { id: number }>(lista: L[], primeira: (linhas: L[]) => object) {
  const pedidos: Pedido[] = [];
  let retidos = false;
  beforeEach(() => {
    pedidos.length = 0;
    retidos = false;
  });
  const responder = (params: any) => {
    if (params.resumo) return primeira(lista.slice(0, params.limite));
    const depois = lista.findIndex((l) => l.id === params.apos?.id) + 1;
    return lista.slice(depois, params.limite < 0 ? undefined : depois + params.limite);
  };
  return {
    pedidos,
    listas: () => pedidos.map((p) => p.params),
    segurar: (v: boolean) => { retidos = v; },
    pedir: (params: any) => new Promise((resolver) => {
      const soltar = () => resolver(responder(params));
      pedidos.push({ params, soltar });
      if (!retidos) soltar();
    }),
  };
}

/**
 * The observer of the row at a long table's end, stubbed for each test of the
 * file: `chegarAoFim()` brings that row into view; `voltarAoFim()` tells, in
 * one call as a browser may, that it left the view and came back (a page that
 * pushed it away, a scroll that brought it back); while `emVista(true)`, an
 * observer tells at once (as a browser does) that the row is in view.
 */
export function vigiarFimDaTabela() {
  let vigias: Aviso[] = [];
  let visto = false;
  beforeEach(() => {
    vigias = [];
    visto = false;
    vi.stubGlobal("IntersectionObserver", class {
      ligado = true;
      constructor(private f: Aviso) { vigias.push(f); }
      observe() { if (visto) setTimeout(() => this.ligado && visto && this.f([{ isIntersecting: true }]), 0); }
      disconnect() { this.ligado = false; }
    });
  });
  afterEach(() => vi.unstubAllGlobals());
  return {
    chegarAoFim: () => act(() => vigias.at(-1)!([{ isIntersecting: true }])),
    voltarAoFim: () => act(() => vigias.at(-1)!([{ isIntersecting: false }, { isIntersecting: true }])),
    emVista: (v: boolean) => { visto = v; },
  };
}

/** The table's rows drawn, and the text of its "more" row. */
export const linhas = (raiz: HTMLElement) => [...raiz.querySelectorAll("tbody tr:not(.tabela-mais)")];
export const mais = (raiz: HTMLElement) => raiz.querySelector("tbody tr.tabela-mais")?.textContent;
