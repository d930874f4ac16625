// @vitest-environment happy-dom
// A printed cell's elements written straight as HTML (impressao/html_direto)
// read back as the same page a Preact render of them leaves; a shape only a
// render gives is left to it, and a long table printed with cells of every
// shape carries, cell for cell, what a render of each gives.
import { type ComponentChildren, render } from "preact";
// The page's elements are made as the app makes them: with preact/compat's props (the app's tables load it).
import "preact/compat";
import { expect, it } from "vitest";
import { desenharEmFatias } from "../src/impressao/em_fatias";
import { htmlDireto } from "../src/impressao/html_direto";
import { desenharTabelaImpressa } from "../src/impressao/tabela_impressa";
import { Distintivo } from "../src/ui/pagina";
import type { Coluna } from "../src/ui/tabela";

// The page an HTML leaves, as the document writes it back.
const lida = (html: string): string => {
  const d = document.createElement("div");
  d.innerHTML = html;
  return d.innerHTML;
};
const desenhada = (v: ComponentChildren): string => {
  const d = document.createElement("div");
  render(<>{v}</>, d);
  return d.innerHTML;
};

const diretas: [string, ComponentChildren][] = [
  ["text with the characters HTML reserves", 'A & B <c> "d"'],
  ["a figure with no-break spaces", "1\u00a0234,50\u202fKz"],
  ["a number", 12.5],
  ["nothing", null],
  ["false and true", [false, true]],
  ["a span of its class", <span class="perigo">0 UN</span>],
  ["a span with an empty class", <span class="">3 UN</span>],
  ["a span with no class given", <span class={undefined}>3 UN</span>],
  ["text beside a small note (a fragment)", <>Arroz <small class="dobrado">{["A001", "Mercearia"].join(" · ")}</small></>],
  ["nested elements and an array", <span class="destaque">{[1, " de ", <b>2</b>, <br />]}<i>{"<fim>"}</i></span>],
  ["plain attributes", <span id="c1" title={'a "q" & b'} role="img" data-n={3} aria-hidden={true} aria-label="x">t</span>],
  ["an aria attribute false, a data one null", <span aria-hidden={false} data-x={null}>t</span>],
  ["a handler (no attribute)", <span class="x" onClick={() => {}}>t</span>],
  ["a cell spanning columns", <div colSpan={2} class="a">t</div>],
];

it.each(diretas)("%s: written straight, read back as a render of it", (_forma, v) => {
  const html = htmlDireto(v);
  expect(html).not.toBeNull();
  expect(lida(html!)).toBe(desenhada(v));
});

const porRender: [string, ComponentChildren][] = [
  ["a component", <Distintivo tom="destaque">−10%</Distintivo>],
  ["a component inside a fragment", <>Arroz <Distintivo>novo</Distintivo></>],
  ["a style", <span style={{ color: "red" }}>t</span>],
  ["a field's value (a property, not an attribute)", <input value="3" />],
  ["an SVG picture", <svg viewBox="0 0 1 1"><rect width={1} height={1} /></svg>],
  ["a property given under its own name", <span hidden>t</span>],
  ["class and className both", <span class="a" className="b">t</span>],
];

it.each(porRender)("%s: left to a render", (_forma, v) => {
  expect(htmlDireto(v)).toBeNull();
});

it("a long table printed with cells of every shape: each cell is what a render of it gives, with its column's class", async () => {
  type L = { ref: string; q: number; promo: number };
  const linhas: L[] = Array.from({ length: 250 }, (_, i) => ({ ref: `R${i} & <x>`, q: (i % 5) - 1, promo: i % 3 }));
  const colunas: Coluna<L>[] = [
    { id: "ref", titulo: "Referência" },
    { id: "q", titulo: "Existência", num: true, celula: (l) => <span class={l.q <= 0 ? "perigo" : ""}>{l.q} UN</span> },
    { id: "promo", titulo: "Artigo", classe: "dobra", celula: (l) => <>Artigo {l.promo > 0 && <Distintivo tom="destaque">−{l.promo}%</Distintivo>}</> },
    { id: "nada", titulo: "Nada", celula: () => null },
  ];
  const folha = document.createElement("div");
  await desenharTabelaImpressa(folha, (onde, itens, linha) => desenharEmFatias(onde, itens, linha), colunas, linhas, { cabecalho: <h1>Lista</h1> });
  const trs = [...folha.querySelectorAll("tbody tr")] as HTMLTableRowElement[];
  expect(trs).toHaveLength(linhas.length);
  trs.forEach((tr, i) => {
    expect([...tr.cells].map((td) => td.className)).toEqual(["", "num", "dobra", ""]);
    expect([...tr.cells].map((td) => td.innerHTML)).toEqual([
      lida(desenhada(linhas[i].ref)), ...colunas.slice(1).map((c) => lida(desenhada(c.celula!(linhas[i])))),
    ]);
  });
});
