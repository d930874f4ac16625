// The table whose columns sort on a click (ascending, descending, none).
import type { ComponentChildren } from "preact";
import { memo } from "preact/compat";
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { correrEmFatias, enquanto, type Passos, passosOrdenar, passosParaOrdenar } from "../util/fatias";
import { compararCelulas, proximaOrdem } from "../util/tabela";
import { type Paginada, useAImprimir, useListaLonga, vigiarFim } from "./lista_longa";

export type { Paginada };

export type Coluna<T> = {
  id: string; titulo: string; valor?: (l: T) => unknown; celula?: (l: T) => ComponentChildren; num?: boolean;
  /** A heading drawn in place of the sort button (a select-all box). */
  cabecalho?: ComponentChildren;
  /** A class of the column's heading and cells (a column that folds away in a narrow window). */
  classe?: string;
};

const classeDe = <T,>(c: Coluna<T> | undefined): string => [c?.num ? "num" : "", c?.classe ?? ""].filter(Boolean).join(" ");

export type Ordem = { id: string; dir: "asc" | "desc" } | null;

/**
 * The rows in a column's order (as given when no column is chosen). Each row's
 * value is worked out once, not at every comparison; equal values keep their order.
 */
export function ordenarLinhas<T>(linhas: T[], colunas: Coluna<T>[], ordem: Ordem): T[] {
  const col = colunaDaOrdem(colunas, ordem);
  if (!col) return linhas;
  const comparar = comparacao(linhas.map((l) => valorDe(col, l)), ordem!.dir);
  const posicoes = linhas.map((_, i) => i);
  posicoes.sort(comparar);
  return posicoes.map((i) => linhas[i]);
}

/**
 * The same order as `ordenarLinhas`, sorted a slice at a time (a whole list
 * shown, printed or exported). `progresso` is told the share done (0 to 1)
 * after each slice; when `continuar` answers false the sort stops and answers
 * null (a newer order, or new rows, took its place).
 */
export function ordenarLinhasEmFatias<T>(linhas: T[], colunas: Coluna<T>[], ordem: Ordem): Promise<T[]>;
export function ordenarLinhasEmFatias<T>(linhas: T[], colunas: Coluna<T>[], ordem: Ordem,
  opcoes: { continuar?: () => boolean; progresso?: (p: number) => void }): Promise<T[] | null>;
export async function ordenarLinhasEmFatias<T>(linhas: T[], colunas: Coluna<T>[], ordem: Ordem,
  { continuar, progresso }: { continuar?: () => boolean; progresso?: (p: number) => void } = {}): Promise<T[] | null> {
  const col = colunaDaOrdem(colunas, ordem);
  if (!col) return linhas;
  const total = passosParaOrdenarLinhas(linhas.length);
  const passos = passosOrdenarLinhas(linhas, col, ordem!.dir);
  return correrEmFatias(continuar ? enquanto(passos, continuar) : passos, progresso && ((n) => progresso(Math.min(1, n / total))));
}

const valorDe = <T,>(col: Coluna<T>, l: T): unknown => col.valor?.(l) ?? (l as any)[col.id];
// Two rows' positions compared by their values (`valores`), the position breaking ties: a total order, so every sort gives the same.
const comparacao = (valores: unknown[], dir: "asc" | "desc") => (a: number, b: number): number => compararCelulas(valores[a], valores[b], dir) || a - b;
const colunaDaOrdem = <T,>(colunas: Coluna<T>[], ordem: Ordem): Coluna<T> | undefined => (ordem ? colunas.find((c) => c.id === ordem.id) : undefined);

// Values worked out, or rows put in place, in one step.
const LINHAS_POR_PASSO = 1024;

// The steps of a sort by `col`: each row's value, the positions sorted, the rows in their order.
function* passosOrdenarLinhas<T>(linhas: T[], col: Coluna<T>, dir: "asc" | "desc"): Passos<T[]> {
  const n = linhas.length;
  const valores: unknown[] = new Array(n);
  for (let i = 0; i < n; i++) {
    valores[i] = valorDe(col, linhas[i]);
    if (i % LINHAS_POR_PASSO === LINHAS_POR_PASSO - 1) yield;
  }
  const posicoes = yield* passosOrdenar(n, comparacao(valores, dir));
  const r: T[] = new Array(n);
  for (let k = 0; k < n; k++) {
    r[k] = linhas[posicoes[k]];
    if (k % LINHAS_POR_PASSO === LINHAS_POR_PASSO - 1) yield;
  }
  return r;
}

const passosParaOrdenarLinhas = (n: number): number => 2 * Math.floor(n / LINHAS_POR_PASSO) + passosParaOrdenar(n);

/** Lists of more rows than this are put in a column's order a slice at a time, the rows shown staying until it is done. */
export const ORDENAR_DE_UMA_VEZ = 4096;

/**
 * The rows of a table in the order asked: at once for a short list, a slice
 * at a time for a long one (`aOrdenar`, the share done, meanwhile; the rows
 * shown before stay). A newer order, or new rows, stops the sort under way.
 * `parcial`: part of a list, shown in the list's order. Without `fixas` a
 * short list is sorted again at every drawing (its columns may read the
 * screen's state); a long one only when its rows or its order change.
 */
function useOrdenadas<T>(linhas: T[], colunas: Coluna<T>[], ordem: Ordem, parcial: boolean, fixas: boolean): { vistas: T[]; aOrdenar: number | null } {
  const emFatias = !parcial && !!colunaDaOrdem(colunas, ordem) && linhas.length > ORDENAR_DE_UMA_VEZ;
  const deUmaVez = useMemo(() => (parcial || emFatias ? linhas : ordenarLinhas(linhas, colunas, ordem)),
    [linhas, ordem?.id, ordem?.dir, parcial, emFatias, fixas || {}]);
  // The last order worked out in slices, with the rows and the order it is of.
  const [feita, setFeita] = useState<{ de: T[]; id: string; dir: string; vistas: T[] } | null>(null);
  const [aOrdenar, setAOrdenar] = useState<number | null>(null);
  const colunasAgora = useRef(colunas);
  colunasAgora.current = colunas;
  const pronta = emFatias && feita?.de === linhas && feita.id === ordem!.id && feita.dir === ordem!.dir;
  // The rows and order of the last drawing: a sort of others stops at its next step, before its effect ends.
  const pedida = useRef({ linhas, ordem });
  pedida.current = { linhas, ordem };
  useEffect(() => {
    if (!emFatias || pronta) return;
    const { id, dir } = ordem!;
    let viva = true;
    setAOrdenar(0);
    void ordenarLinhasEmFatias(linhas, colunasAgora.current, ordem, {
      continuar: () => viva && pedida.current.linhas === linhas && pedida.current.ordem?.id === id && pedida.current.ordem?.dir === dir,
      progresso: (p) => viva && setAOrdenar(Math.floor(p * 100) / 100),
    }).then((vistas) => {
      if (!viva || !vistas) return;
      setFeita({ de: linhas, id, dir, vistas });
      setAOrdenar(null);
    });
    return () => {
      viva = false;
      setAOrdenar(null);
    };
  }, [emFatias, pronta, linhas, ordem?.id, ordem?.dir]);
  // While a long list is sorted, the rows shown before stay when they are the same rows.
  const antes = useRef<{ de: T[]; vistas: T[] } | null>(null);
  const vistas = !emFatias ? deUmaVez : pronta ? feita!.vistas : antes.current?.de === linhas ? antes.current.vistas : linhas;
  antes.current = { de: linhas, vistas };
  return { vistas, aOrdenar: emFatias && !pronta ? (aOrdenar ?? 0) : null };
}

/**
 * A long list of `total` rows drawn `lote` at a time (all of them without
 * `lote`): how many to draw, and `mais(colunas)`, the row at the end that counts
 * them and draws the next batch once it comes near the view (nothing when all
 * are drawn). A printed page carries every row, unless `noImpresso` is false:
 * a screen that prints its own page apart does not draw the whole list too.
 * Figures worked out over the whole list (a running balance, totals) stay
 * whole: only the drawing is cut.
 * `aqui`, for a list that comes a page at a time, is how many of the `total`
 * rows have come: the count shows no more than those, and a page printed
 * before the others came says it holds only those (`aImprimir`: a page is
 * being printed).
 */
export function useLoteContado(total: number, lote?: number, aqui = total, noImpresso = true) {
  const [mostradas, setMostradas] = useState(lote ?? Infinity);
  const aImprimir = useAImprimir(!!lote && noImpresso);
  const fim = useRef<HTMLTableRowElement>(null);
  // Rows still to draw, or still to come: the count stays until every row is there.
  const faltam = !aImprimir && total > Math.min(mostradas, aqui);
  // The drawing already wants rows that have not come: no other batch until they come.
  const aEspera = mostradas > aqui;
  useEffect(() => {
    if (faltam && !aEspera) return vigiarFim(fim.current, () => setMostradas((m) => m + lote!));
  }, [faltam, mostradas, aEspera]);
  return {
    mostradas: faltam ? mostradas : total,
    aImprimir,
    mais: (colunas: number) =>
      faltam ? <tr ref={fim} class="tabela-mais"><td colSpan={colunas}>A mostrar {Math.min(mostradas, aqui)} de {total}…</td></tr>
        : aImprimir && aqui < total && (
          <tr class="tabela-mais"><td colSpan={colunas}>Impressos {aqui} de {total}: o resto da lista está a ser carregado, imprima de novo para a levar toda.</td></tr>
        ),
  };
}

const PASSOS: Record<string, number | undefined> = { ArrowDown: 1, ArrowUp: -1, Home: -Infinity, End: Infinity };

/**
 * The keys of a row that opens: Enter opens it, the arrows go to the row above
 * or below (Home and End to the first and the last). Keys pressed in a field or
 * a button of the row are theirs. `mover`, for a list whose rows are not all
 * in the page, goes to the row that many rows away (±Infinity: the last, the first).
 */
export function teclaNaLinha(e: KeyboardEvent, abrir: () => void, mover?: (passo: number) => void): void {
  const linha = e.currentTarget as HTMLElement;
  if (e.target !== linha) return;
  const irPara = (outra: Element | null | undefined) => {
    e.preventDefault();
    if (outra instanceof HTMLElement && outra.tabIndex >= 0) outra.focus();
  };
  const irmas = () => [...(linha.parentElement?.children ?? [])].filter((x) => (x as HTMLElement).tabIndex >= 0);
  const passo = PASSOS[e.key];
  if (e.key === "Enter") {
    e.preventDefault();
    abrir();
  } else if (mover && passo !== undefined) {
    e.preventDefault();
    mover(passo);
  } else if (e.key === "ArrowDown") irPara(linha.nextElementSibling);
  else if (e.key === "ArrowUp") irPara(linha.previousElementSibling);
  else if (e.key === "Home") irPara(irmas()[0]);
  else if (e.key === "End") irPara(irmas().at(-1));
}

type PropsLinha<T> = {
  l: T; colunas: Coluna<T>[]; clicar?: (l: T) => void; classe?: (l: T) => string;
  /** The columns' ids: a row is drawn again when the columns change. */
  ids: string;
  /** Undefined: the row is drawn at every drawing of the table. */
  estado?: { valor: unknown };
  /** Of a long list: the row's place in the list, the ref that measures it and the keys' move to another row. */
  indice?: number;
  medir?: (tr: HTMLTableRowElement | null) => void;
  mover?: (indice: number) => ((passo: number) => void) | undefined;
};

// One row. With a state of its own it is drawn again only when its record,
// that state, its place or the columns change: a keystroke elsewhere on the
// screen or a sort leaves its cells as they are.
const LinhaTabela = memo(function LinhaTabela<T>({ l, colunas, clicar, classe, indice, medir, mover }: PropsLinha<T>) {
  return (
    <tr class={classe?.(l)} tabIndex={clicar ? 0 : undefined} data-index={indice} ref={medir}
      onClick={clicar && ((e) => !(e.target as HTMLElement).closest("input,button,a,select,label") && clicar(l))}
      onKeyDown={clicar && ((e) => teclaNaLinha(e, () => clicar(l), indice === undefined ? undefined : mover?.(indice)))}>
      {colunas.map((c) => (
        <td class={classeDe(c)}>{c.celula ? c.celula(l) : String(c.valor?.(l) ?? (l as any)[c.id] ?? "")}</td>
      ))}
    </tr>
  );
}, (antes: PropsLinha<any>, agora: PropsLinha<any>) =>
  !!antes.estado && !!agora.estado && antes.l === agora.l && antes.estado.valor === agora.estado.valor && antes.ids === agora.ids
  && antes.indice === agora.indice);

/**
 * A table. `ordem` and `mudarOrdem` let the caller keep the order; `ordenadas`
 * is told the rows in the order shown (for exports); `rodape` fills a footer row;
 * `resto` a last body row, below the others whatever their order (what a cut
 * list leaves out, summed). A `longa` list keeps in the page only the rows
 * near the view, with the room of the others (a printed page carries them all).
 * `estadoDaLinha` is, for tables of thousands of rows, all that a row's cells,
 * class and handlers read besides the row itself (whether it is selected):
 * a row is then drawn again only when its record or that value changes, and
 * the order is worked out again only when the rows or the order change.
 * `paginada` asks the next page of a list the server gives a page at a time
 * when the view reaches the end of the rows come.
 */
export function Tabela<T>({ colunas, linhas, chave, clicar, classe, ordenadas, ordem: dada, mudarOrdem, rodape, resto, longa, estadoDaLinha, paginada }: {
  colunas: Coluna<T>[]; linhas: T[]; chave: (l: T) => string | number;
  /** A click on a row. */
  clicar?: (l: T) => void;
  /** The class of a row. */
  classe?: (l: T) => string;
  ordenadas?: (vistas: T[]) => void;
  ordem?: Ordem; mudarOrdem?: (o: Ordem) => void;
  rodape?: ComponentChildren[];
  resto?: ComponentChildren[];
  longa?: boolean;
  estadoDaLinha?: (l: T) => unknown;
  paginada?: Paginada;
}) {
  const [propria, setPropria] = useState<Ordem>(null);
  const ordem = mudarOrdem ? (dada ?? null) : propria;
  const setOrdem = mudarOrdem ?? setPropria;
  const fixas = !!estadoDaLinha;
  // Part of a list stays in the list's order until the rest comes (a column's order is of the whole list).
  const parcial = !!paginada && (linhas.length < paginada.quantas || !!paginada.aChegar);
  const { vistas, aOrdenar } = useOrdenadas(linhas, colunas, ordem, parcial, fixas);
  ordenadas?.(vistas);
  const ids = colunas.map((c) => c.id).join("|");
  const lista = useListaLonga(vistas, chave, { ligada: !!longa, ordenada: !!ordem, paginada });
  const linha = ([l, i]: [T, number]) => {
    const { "data-index": indice, ref } = lista.linha(i);
    return (
      <LinhaTabela key={chave(l)} l={l} colunas={colunas} clicar={clicar} classe={classe} ids={ids}
        estado={estadoDaLinha && { valor: estadoDaLinha(l) }} indice={indice} medir={ref} mover={lista.mover} />
    );
  };
  const ultima = resto && <tr class="tabela-resto">{resto.map((c, i) => <td class={colunas[i]?.num ? "num" : ""}>{c}</td>)}</tr>;
  return (
    <table class="tabela" aria-busy={aOrdenar !== null || undefined}>
      <thead>
        <tr>
          {colunas.map((c) => (
            <th class={classeDe(c)}>
              {c.cabecalho ?? (
                <button type="button" class="ordenar" title="Ordenar por esta coluna"
                  onClick={() => {
                    const p = proximaOrdem(ordem?.id === c.id ? ordem.dir : null);
                    setOrdem(p ? { id: c.id, dir: p } : null);
                  }}>
                  {c.titulo}
                  {ordem?.id === c.id ? (ordem.dir === "asc" ? " ▲" : " ▼") : ""}
                  {ordem?.id === c.id && aOrdenar !== null && <span class="a-ordenar" role="status"> A ordenar… {Math.floor(aOrdenar * 100)} %</span>}
                </button>
              )}
            </th>
          ))}
        </tr>
      </thead>
      {lista.corpo(colunas.length, lista.itens.map(linha), ultima)}
      {rodape && (
        <tfoot>
          <tr>{rodape.map((c, i) => <td class={classeDe(colunas[i])}>{c}</td>)}</tr>
        </tfoot>
      )}
    </table>
  );
}
