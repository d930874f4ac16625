// The table whose columns sort on a click (ascending, descending, none).
import type { ComponentChildren, VNode } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { compararCelulas, proximaOrdem } from "../util/tabela";

export type Coluna<T> = {
  id: string; titulo: string; valor?: (l: T) => unknown; celula?: (l: T) => ComponentChildren; num?: boolean;
  /** A heading drawn in place of the sort button (a select-all box). */
  cabecalho?: ComponentChildren;
};

export type Ordem = { id: string; dir: "asc" | "desc" } | null;

/** The rows in a column's order (as given when no column is chosen). */
export function ordenarLinhas<T>(linhas: T[], colunas: Coluna<T>[], ordem: Ordem): T[] {
  const col = ordem && colunas.find((c) => c.id === ordem.id);
  if (!col) return linhas;
  return [...linhas].sort((a, b) => compararCelulas(col.valor?.(a) ?? (a as any)[col.id], col.valor?.(b) ?? (b as any)[col.id], ordem!.dir));
}

// The box the list scrolls in when it scrolls on its own (a grid with a
// height of its own); none when the page itself scrolls.
function caixaQueRola(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const { overflowY } = getComputedStyle(p);
    if ((overflowY === "auto" || overflowY === "scroll") && p.scrollHeight > p.clientHeight) return p;
  }
  return null;
}

/**
 * A long list drawn `lote` rows at a time: how many of its `total` rows to
 * draw, and the row to put after them ("A mostrar 200 de 5000…", `colunas`
 * wide), which draws the next ones as it comes near the view; none once every
 * row is drawn or without `lote`. Sorting, filters, totals and printing work on
 * every row: only the drawing waits.
 */
export function useLote(total: number, lote: number | undefined, colunas: number): [number, VNode | null] {
  const [mostradas, setMostradas] = useState(lote ?? Infinity);
  const fim = useRef<HTMLTableRowElement>(null);
  const faltam = total > mostradas;
  useEffect(() => {
    if (!faltam || !fim.current || typeof IntersectionObserver === "undefined") return;
    const vigia = new IntersectionObserver((e) => e[0]?.isIntersecting && setMostradas((m) => m + lote!),
      { root: caixaQueRola(fim.current), rootMargin: "600px" });
    vigia.observe(fim.current);
    return () => vigia.disconnect();
  }, [faltam, mostradas]);
  return [mostradas, faltam ? <tr ref={fim} class="tabela-mais"><td colSpan={colunas}>A mostrar {mostradas} de {total}…</td></tr> : null];
}

/**
 * A table. `ordem` and `mudarOrdem` let the caller keep the order; `ordenadas`
 * is told the rows in the order shown (for exports); `rodape` fills a footer row;
 * `lote` draws long lists that many rows at a time, the next ones as the end comes into view.
 */
export function Tabela<T>({ colunas, linhas, chave, clicar, classe, ordenadas, ordem: dada, mudarOrdem, rodape, lote }: {
  colunas: Coluna<T>[]; linhas: T[]; chave: (l: T) => string | number;
  /** A click on a row. */
  clicar?: (l: T) => void;
  /** The class of a row. */
  classe?: (l: T) => string;
  ordenadas?: (vistas: T[]) => void;
  ordem?: Ordem; mudarOrdem?: (o: Ordem) => void;
  rodape?: ComponentChildren[];
  lote?: number;
}) {
  const [propria, setPropria] = useState<Ordem>(null);
  const ordem = mudarOrdem ? (dada ?? null) : propria;
  const setOrdem = mudarOrdem ?? setPropria;
  const vistas = ordenarLinhas(linhas, colunas, ordem);
  ordenadas?.(vistas);
  const [mostradas, mais] = useLote(vistas.length, lote, colunas.length);
  return (
    <table class="tabela">
      <thead>
        <tr>
          {colunas.map((c) => (
            <th class={c.num ? "num" : ""}>
              {c.cabecalho ?? (
                <button type="button" class="ordenar" title="Ordenar por esta coluna"
                  onClick={() => {
                    const p = proximaOrdem(ordem?.id === c.id ? ordem.dir : null);
                    setOrdem(p ? { id: c.id, dir: p } : null);
                  }}>
                  {c.titulo}
                  {ordem?.id === c.id ? (ordem.dir === "asc" ? " ▲" : " ▼") : ""}
                </button>
              )}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {(mais ? vistas.slice(0, mostradas) : vistas).map((l) => (
          <tr key={chave(l)} class={classe?.(l)}
            onClick={clicar && ((e) => !(e.target as HTMLElement).closest("input,button,a,select,label") && clicar(l))}>
            {colunas.map((c) => (
              <td class={c.num ? "num" : ""}>{c.celula ? c.celula(l) : String(c.valor?.(l) ?? (l as any)[c.id] ?? "")}</td>
            ))}
          </tr>
        ))}
        {mais}
      </tbody>
      {rodape && (
        <tfoot>
          <tr>{rodape.map((c, i) => <td class={colunas[i]?.num ? "num" : ""}>{c}</td>)}</tr>
        </tfoot>
      )}
    </table>
  );
}
