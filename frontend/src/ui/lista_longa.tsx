// The rows of a long list in a table, for the shared table and for the tables
// a screen draws by hand: only the rows near the view are in the page (the
// window of janela.ts), a printed page carries them all, and a list the
// server gives a page at a time asks its next page as the view reaches the
// end of the rows come.
import { type ComponentChildren, cloneElement, type VNode } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { caixaQueRola, useJanela } from "./janela";

/** Whether a page is being printed (for a list that prints its every row). */
export function useAImprimir(atento: boolean): boolean {
  const [aImprimir, setAImprimir] = useState(false);
  useEffect(() => {
    if (!atento) return;
    // A screen that prints a page of its own (the print area) hides itself on paper: its rows stay as they are.
    const antes = () => void (document.getElementById("print-area")?.childElementCount || setAImprimir(true));
    const depois = () => setAImprimir(false);
    addEventListener("beforeprint", antes);
    addEventListener("afterprint", depois);
    return () => {
      removeEventListener("beforeprint", antes);
      removeEventListener("afterprint", depois);
    };
  }, [atento]);
  return aImprimir;
}

/**
 * Calls `chegou` each time the row `fim` at a list's end comes near the view;
 * the observer's end.
 */
export function vigiarFim(fim: HTMLElement | null, chegou: () => void): (() => void) | undefined {
  if (!fim || typeof IntersectionObserver === "undefined") return;
  // The entries of one call are in the order they happened: the last says where the row is now
  // (a page that pushed it away and a scroll that brought it back may come together).
  const vigia = new IntersectionObserver((e) => e.at(-1)?.isIntersecting && chegou(), { root: caixaQueRola(fim), rootMargin: "600px" });
  vigia.observe(fim);
  return () => vigia.disconnect();
}

/** A list the server gives a page at a time: the rows given are the pages come so far. */
export type Paginada = {
  /** The rows of the whole list (0 while not known, with `aChegar`). */
  quantas: number;
  /** The rest of the list is coming and its count is not known yet: the rows given are part of it. */
  aChegar?: boolean;
  /** Asks the next page: the drawing has reached the end of the rows come. */
  seguinte: () => void;
  /** Asks every row not come yet: a column's order, or a print, is of the whole list. */
  todas: () => void;
};

// The row under the rows come so far of a list the server gives a page at a
// time: it counts them until every row is there, and asks the next page each
// time it comes near the view. Part of a list is never put in a column's
// order as if it were the whole, nor printed: the order or the print first
// asks for the rest. The watch of the end is made anew for each array of
// rows come (a page more, or another filter's first page of as many rows):
// it asks the next page of the list shown, even when its end is in view already.
function useFimDaLista(linhas: unknown[], ordenada: boolean, aImprimir: boolean, paginada?: Paginada) {
  const aqui = linhas.length;
  const quantas = paginada ? Math.max(paginada.quantas, aqui) : aqui;
  const parcial = aqui < quantas || !!paginada?.aChegar;
  const todas = parcial && (ordenada || aImprimir);
  const de = aqui < quantas ? ` de ${quantas}` : "";
  const fim = useRef<HTMLTableRowElement>(null);
  useEffect(() => {
    if (todas) paginada!.todas();
    else if (parcial) return vigiarFim(fim.current, () => paginada!.seguinte());
  }, [parcial, todas, linhas]);
  return (colunas: number) => parcial && (aImprimir
    ? <tr class="tabela-mais"><td colSpan={colunas}>Impressos {aqui}{de}: o resto da lista está a ser carregado, imprima de novo para a levar toda.</td></tr>
    : <tr ref={fim} class="tabela-mais"><td colSpan={colunas}>{de ? `A mostrar ${aqui}${de}…` : `A mostrar ${aqui}: o resto da lista está a chegar…`}</td></tr>);
}

export type ListaLonga<T> = {
  /** The rows to draw now, each with its place in the list. */
  itens: [T, number][];
  /**
   * The table's body: the rows drawn (`linhas`), then the count of a list not
   * all come and `depois` (rows below the list's, whatever its order), in a
   * body of their own while the rows are windowed. `colunas` spans the count.
   */
  corpo: (colunas: number, linhas: ComponentChildren, depois?: ComponentChildren) => ComponentChildren;
  /** What the row at place `i` carries, for a row drawn by a component of its own: its place (`data-index`) and the ref that measures it. */
  linha: (i: number) => { "data-index"?: number; ref?: (tr: HTMLTableRowElement | null) => void };
  /** The rows drawn now, each made by `linha` (as for a printed page) and given its key, its place and the ref that measures it. */
  desenhar: (linha: (l: T, i: number) => VNode<any>) => VNode<any>[];
  /** The keys' move from the row at place `i` past the rows drawn (for teclaNaLinha); none when every row is drawn. */
  mover: (i: number) => ((passo: number) => void) | undefined;
};

/**
 * The window over the long list `linhas` (`chave` the key of a row, or its
 * place in the list for rows without one), when
 * `ligada` (by default). A printed page carries every row, unless
 * `noImpresso` is false: a screen that prints its own page apart keeps its
 * rows windowed. Figures worked out over the whole list (a running balance,
 * totals) stay whole: only the drawing is cut. `ordenada`: the list is in a
 * column's order (a list given a page at a time, `paginada`, then asks the
 * rest). `entreOutras`: one of many lists on the page, which draws no row
 * while far from the view.
 */
export function useListaLonga<T>(linhas: T[], chave: (l: T, i: number) => string | number,
  { ligada = true, noImpresso = true, ordenada = false, paginada, entreOutras = false }:
    { ligada?: boolean; noImpresso?: boolean; ordenada?: boolean; paginada?: Paginada; entreOutras?: boolean } = {},
): ListaLonga<T> {
  const aImprimir = useAImprimir(ligada && noImpresso);
  const fim = useFimDaLista(linhas, ordenada, aImprimir, paginada);
  const janela = useJanela(linhas.length, ligada && !aImprimir, entreOutras);
  const desenhar = (itens: [T, number][], props: (i: number) => object) => (linha: (l: T, i: number) => VNode<any>) =>
    itens.map(([l, i]) => cloneElement(linha(l, i), { key: chave(l, i), ...props(i) }));
  if (!janela) {
    const itens = linhas.map((l, i): [T, number] => [l, i]);
    return {
      itens, desenhar: desenhar(itens, () => ({})),
      corpo: (colunas, filhas, depois) => <tbody>{filhas}{fim(colunas)}{depois}</tbody>,
      linha: () => ({}),
      mover: () => undefined,
    };
  }
  const itens = janela.itens.map((it): [T, number] => [linhas[it.index], it.index]);
  const linha = (i: number) => ({ "data-index": i, ref: janela.medir });
  return {
    itens, linha, desenhar: desenhar(itens, linha),
    corpo: (colunas, filhas, depois) => {
      const mais = fim(colunas);
      return (
        <>
          <tbody ref={janela.corpo} class="tabela-janela" style={{ "--antes": `${janela.antes}px`, "--depois": `${janela.depois}px` }}>{filhas}</tbody>
          {(mais || depois) && <tbody>{mais}{depois}</tbody>}
        </>
      );
    },
    mover: (i) => (passo) => janela.focar(i + passo),
  };
}
