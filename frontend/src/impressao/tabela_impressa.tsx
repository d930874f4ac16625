// A long table of a screen on a printed page, built in slices (em_fatias):
// the screen's columns, every row given (as HTML), and its footer.
import { type ComponentChildren, render } from "preact";
import type { Coluna } from "../ui/tabela";
import { type Construtor, escapar, juntar } from "./em_fatias";

type Desenhar = Parameters<Construtor>[1];

const classeDe = <T,>(c: Coluna<T> | undefined): string => [c?.num ? "num" : "", c?.classe ?? ""].filter(Boolean).join(" ");

/**
 * Draws at the end of `onde` a page with `cabecalho` above the table of
 * `linhas` (in the order given) and `depois` below it; the rows go in with
 * `desenhar`, a slice at a time.
 */
export async function desenharTabelaImpressa<T>(onde: Element, desenhar: Desenhar, colunas: Coluna<T>[], linhas: readonly T[],
  partes: { cabecalho: ComponentChildren; rodape?: ComponentChildren[]; depois?: ComponentChildren }): Promise<void> {
  const pagina = juntar(onde, (
    <article class="pagina-relatorio">
      {partes.cabecalho}
      <table class="tabela">
        <thead><tr>{colunas.map((c) => <th class={classeDe(c)}>{c.titulo}</th>)}</tr></thead>
        <tbody />
        {partes.rodape && <tfoot><tr>{partes.rodape.map((c, i) => <td class={classeDe(colunas[i])}>{c}</td>)}</tr></tfoot>}
      </table>
      {partes.depois}
    </article>
  ));
  // Each row as its HTML (em_fatias): a year's rows are a million cells, none of them kept as a script object.
  // A column's cells drawn as elements are drawn in a draft of their own: each cell changes the one before it, as a
  // table's row drawn again does, instead of being made and taken away whole.
  const rascunhos = colunas.map(() => document.createElement("div"));
  const abertura = colunas.map((c) => `<td class="${classeDe(c)}">`);
  try {
    await desenhar(pagina.querySelector("tbody")!, linhas, (l: T) =>
      `<tr>${colunas.map((c, j) => abertura[j] + htmlDe(c.celula ? c.celula(l) : String(c.valor?.(l) ?? (l as any)[c.id] ?? ""), rascunhos[j]) + "</td>").join("")}</tr>`);
  } finally {
    for (const r of rascunhos) render(null, r);
  }
}

// The HTML of a cell's content: a text escaped; elements (a figure in red) drawn in `rascunho` over what was there.
function htmlDe(v: ComponentChildren, rascunho: Element): string {
  if (typeof v === "string" || typeof v === "number") return escapar(String(v));
  if (v === null || v === undefined || typeof v === "boolean") return "";
  render(v, rascunho);
  return rascunho.innerHTML;
}
