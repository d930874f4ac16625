// @vitest-environment happy-dom
// A long printout built in slices: the page gets turns while it is built, a
// clock held still (a test's) still ends each slice, and the printed page has
// every row, in order, once it is done (its rows given as elements, as HTML or
// as nodes); a screen closed meanwhile prints nothing, and a selection that
// shows nothing is dropped when it starts.
import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import {
  ceder, desenharEmFatias, FATIA_LINHAS, type Juntada, juntar, NOS_POR_FATIA, retirarEmFatias, rotuloProgresso, useImpressaoEmFatias,
} from "../src/impressao/em_fatias";
import type { Moldura } from "../src/impressao/moldura";
import { esperarQue, usarRaiz } from "./raiz";

const raiz = usarRaiz();
const linhas = Array.from({ length: 1_050 }, (_, i) => ({ n: i + 1, nome: `Aluno ${i + 1}` }));
const linha = (l: { n: number; nome: string }) => <tr><td>{l.n}</td><td>{l.nome}</td></tr>;
let impressoes = 0;

beforeEach(() => {
  impressoes = 0;
  vi.stubGlobal("print", () => void impressoes++);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  document.getElementById("print-area")?.remove();
});

// A long table's plain rows may be given as their HTML, and a page drawn once may be given as a copy of it.
const linhaHtml = (l: { n: number; nome: string }) => `<tr><td>${l.n}</td><td>${l.nome}</td></tr>`;
const linhaNo = (l: { n: number; nome: string }) => {
  const tr = document.createElement("tr");
  tr.innerHTML = `<td>${l.n}</td><td>${l.nome}</td>`;
  return tr;
};

it.each([{ como: "elements", linha }, { como: "HTML", linha: linhaHtml }, { como: "nodes", linha: linhaNo }])("rows as $como: yields between slices: other work runs before the last row is drawn, and every row ends up drawn in order", async (c) => {
  const corpo = document.createElement("tbody");
  const fatias: number[] = [];
  const feito = desenharEmFatias(corpo, linhas, c.linha, (n) => fatias.push(n));
  await ceder();
  const aMeio = corpo.children.length;
  await feito;
  expect(aMeio).toBeGreaterThan(0);
  expect(aMeio).toBeLessThan(linhas.length);
  expect(fatias.length).toBeGreaterThan(1);
  expect(corpo.children.length).toBe(linhas.length);
  expect([...corpo.children].map((tr) => tr.firstElementChild!.textContent)).toEqual(linhas.map((l) => String(l.n)));
  expect(corpo.children[7].children[1].textContent).toBe(linhas[7].nome);
});

it("a clock held still still cuts the work into slices of at most the slice's rows", async () => {
  vi.spyOn(performance, "now").mockReturnValue(1_000);
  const fatias: number[] = [];
  await desenharEmFatias(document.createElement("tbody"), linhas, linha, (n) => fatias.push(n));
  expect(Math.max(...fatias)).toBe(FATIA_LINHAS);
  expect(fatias.reduce((s, n) => s + n, 0)).toBe(linhas.length);
});

// The pieces a drawn slice says it put in, from its first to its last.
const pecasDe = (j: Juntada): ChildNode[] => {
  const pecas: ChildNode[] = [];
  for (let x: ChildNode | null = j.primeira; x; x = x === j.ultima ? null : x.nextSibling) pecas.push(x);
  return pecas;
};

it("rows drawn in slices leave in whole slices, the last first, none of them walked into", async () => {
  const folha = document.body.appendChild(document.createElement("div"));
  const corpo = folha.appendChild(document.createElement("table")).appendChild(document.createElement("tbody"));
  const juntadas: Juntada[] = [];
  await desenharEmFatias(corpo, linhas, linhaHtml, undefined, { juntadas: (j) => juntadas.push(j) });
  // Each slice names its own rows, one after the other, every row once.
  expect(juntadas.flatMap(pecasDe)).toEqual([...corpo.children]);
  expect(juntadas.map((j) => pecasDe(j).length)).toEqual(juntadas.map((j) => j.pecas));
  // Where each drawn slice began, the last first: the rows left at each yield.
  const inicios = juntadas.map((_, i) => juntadas.slice(0, i).reduce((s, j) => s + j.pecas, 0)).reverse();
  expect(inicios.length).toBeGreaterThan(2);
  const restantes: number[] = [];
  // Each step spends a slice's time: it takes out one drawn slice.
  let agora = 0;
  vi.spyOn(performance, "now").mockImplementation(() => (agora += 30));
  vi.stubGlobal("MessageChannel", class {
    port1 = { onmessage: null as null | (() => void), close() {} };
    port2 = { postMessage: () => setTimeout(() => { restantes.push(corpo.children.length); this.port1.onmessage?.(); }) };
  });
  // Reading a row's first child is what walking into it takes.
  const dentro = vi.spyOn(Node.prototype, "firstChild", "get");
  await retirarEmFatias(folha, NOS_POR_FATIA, undefined, juntadas);
  expect(dentro.mock.contexts.filter((no) => ["TR", "TD"].includes((no as Element).tagName))).toEqual([]);
  expect(folha.isConnected).toBe(false);
  expect(corpo.children).toHaveLength(0);
  expect(restantes.slice(0, inicios.length)).toEqual(inicios);
});

// A clock that moves only while rows are made, `custo(i)` ms for row i: each slice's time is its rows'.
it.each([
  { caso: "rows of one cost: from 20, twice as many while that fits, then the rows that fill 70 ms", custo: () => 1,
    fatias: [20, 40, 70, 70, 70] },
  { caso: "rows that grow dearer midway: the next slice is cut to the new pace", custo: (i: number) => (i < 130 ? 1 : 5),
    fatias: [20, 40, 70, 70, 14, 14] },
  { caso: "a row dearer than the whole slice: one row at a time", custo: () => 150, fatias: [20, 1, 1, 1] },
])("slices sized at the pace of the one before: $caso", async ({ custo, fatias: esperadas }) => {
  let agora = 0;
  vi.spyOn(performance, "now").mockImplementation(() => agora);
  const fatias: number[] = [];
  const muitas = Array.from({ length: 3_000 }, (_, i) => ({ n: i + 1, nome: `Aluno ${i + 1}` }));
  await desenharEmFatias(document.createElement("tbody"), muitas.slice(0, esperadas.reduce((s, n) => s + n, 0)), (l, i) => {
    agora += custo(i);
    return linhaHtml(l);
  }, (n) => fatias.push(n), { ms: 100 });
  expect(fatias).toEqual(esperadas);
});

// The frame a slice of rows given as HTML is sent to (moldura.ts): each message's HTML and rows, in order.
function molduraFalsa({ htmlPorMensagem, envio = () => {} }: { htmlPorMensagem?: number; envio?: (n: number) => void } = {}) {
  const mensagens: { html: string; n: number }[] = [];
  const moldura: Moldura = {
    htmlPorMensagem,
    async linhas(_lugar, _etiqueta, html, n, lidas) {
      mensagens.push({ html, n });
      envio(n);
      lidas(n);
    },
    async lidas() {},
    async montar() {},
    async imprimir() {},
    retirar() {},
  };
  return { moldura, mensagens };
}

it("rows sent to a frame: the sending's own cost counts in the slice's time, as the rows' writing does", async () => {
  // The message copied before the send returns, 1 ms a row; writing the rows costs nothing.
  let agora = 0;
  vi.spyOn(performance, "now").mockImplementation(() => agora);
  const { moldura, mensagens } = molduraFalsa({ envio: (n) => void (agora += n) });
  const fatias: number[] = [];
  await desenharEmFatias(document.createElement("tbody"), linhas.slice(0, 270), linhaHtml, (n) => fatias.push(n),
    { ms: 100, moldura: { moldura, lugar: 0 } });
  expect(fatias).toEqual([20, 40, 70, 70, 70]);
  expect(mensagens.map((m) => m.n)).toEqual(fatias);
});

it("rows sent to a frame with a bound: no message holds more HTML than it, but a row longer than the bound, alone; every row once, in order", async () => {
  vi.spyOn(performance, "now").mockReturnValue(1_000);
  const LIMITE = 1_000;
  // Rows of 100 to 300 characters, and one of 3,000.
  const html = linhas.slice(0, 400).map((l) => `<tr><td>${l.n}</td><td>${"x".repeat(l.n === 150 ? 3_000 : 80 + ((l.n * 37) % 200))}</td></tr>`);
  const { moldura, mensagens } = molduraFalsa({ htmlPorMensagem: LIMITE });
  await desenharEmFatias(document.createElement("tbody"), html, (h) => h, undefined, { moldura: { moldura, lugar: 0 } });
  expect(mensagens.map((m) => m.html).join("")).toBe(html.join(""));
  expect(mensagens.reduce((s, m) => s + m.n, 0)).toBe(html.length);
  const longa = mensagens.filter((m) => m.html.length > LIMITE);
  expect(longa).toEqual([{ html: html[149], n: 1 }]);
});

function Lista({ ms = 50 }: { ms?: number }) {
  const impressao = useImpressaoEmFatias(ms);
  const imprimir = () => impressao.imprimir(async (folha, desenhar, total) => {
    total(linhas.length);
    const pagina = juntar(folha, <div class="pagina-a4"><h1>Propinas em dívida</h1><table><tbody /></table></div>);
    await desenhar(pagina.querySelector("tbody")!, linhas, linha);
  });
  rotulos.push(rotuloProgresso("Imprimir lista", impressao.progresso));
  return <button type="button" onClick={imprimir}>{rotulos[rotulos.length - 1]}</button>;
}
// The button's words at each drawing of the screen.
const rotulos: string[] = [];

it("shows its progress while it works, in steps of 5 %, then prints one page with every row and takes it away afterwards", async () => {
  rotulos.length = 0;
  render(<Lista />, raiz());
  const botao = raiz().querySelector("button")!;
  await act(() => botao.click());
  expect(botao.textContent).toMatch(/^A preparar… \d+ %$/);
  // A second press while it works starts nothing.
  await act(() => botao.click());
  await esperarQue(() => botao.textContent === "Imprimir lista");
  const area = document.getElementById("print-area")!;
  expect(area.querySelectorAll(".folha-em-fatias")).toHaveLength(1);
  expect(area.querySelectorAll("tbody tr")).toHaveLength(linhas.length);
  expect(area.querySelector("tbody tr:last-child")!.textContent).toBe(`${linhas.length}Aluno ${linhas.length}`);
  await esperarQue(() => impressoes === 1);
  await esperarQue(() => area.querySelectorAll("tbody tr").length === 0);
  expect(impressoes).toBe(1);
  // The screen was drawn again only when the figure moved a step: each share shown once, a multiple of 5.
  const shares = rotulos.map((r) => /^A preparar… (\d+) %$/.exec(r)?.[1]).filter((p) => p !== undefined).map(Number);
  expect(shares.length).toBeGreaterThan(1);
  expect(shares.every((p) => p % 5 === 0)).toBe(true);
  expect(new Set(shares).size).toBe(shares.length);
});

it.each([
  { caso: "a selection that shows nothing is dropped", selecciona: false, largada: true },
  { caso: "text the user selected stays selected", selecciona: true, largada: false },
])("when a printout starts, $caso", async ({ selecciona, largada }) => {
  const texto = document.createElement("p");
  texto.textContent = "Propinas de Março";
  document.body.appendChild(texto);
  const s = document.getSelection()!;
  s.removeAllRanges();
  if (selecciona) s.selectAllChildren(texto);
  const largar = vi.spyOn(s, "removeAllRanges");
  try {
    render(<Lista />, raiz());
    await act(() => raiz().querySelector("button")!.click());
    expect(largar).toHaveBeenCalledTimes(largada ? 1 : 0);
    expect(s.toString()).toBe(selecciona ? "Propinas de Março" : "");
    await esperarQue(() => impressoes === 1);
  } finally {
    texto.remove();
  }
});

it("a screen closed while its printout is built prints nothing and leaves nothing behind", async () => {
  render(<Lista />, raiz());
  await act(() => raiz().querySelector("button")!.click());
  render(null, raiz());
  await new Promise((r) => setTimeout(r, 300));
  expect(document.querySelectorAll("#print-area tbody tr")).toHaveLength(0);
  expect(impressoes).toBe(0);
});

// A printout's tree, as light as the take-down needs it (a document of a
// hundred thousand rows costs a test minutes to build): each node knows its
// neighbours, and each node taken out with all it holds is counted.
let tirados = 0;
class No {
  parentNode: No | null = null;
  firstChild: No | null = null;
  lastChild: No | null = null;
  previousSibling: No | null = null;
  nextSibling: No | null = null;
  constructor(...filhos: No[]) {
    for (const f of filhos) this.juntar(f);
  }
  juntar(f: No): No {
    f.parentNode = this;
    f.previousSibling = this.lastChild;
    if (this.lastChild) this.lastChild.nextSibling = f;
    else this.firstChild = f;
    this.lastChild = f;
    return this;
  }
  remove() {
    const pai = this.parentNode;
    if (!pai) return;
    tirados += nosDe(this);
    if (this.previousSibling) this.previousSibling.nextSibling = this.nextSibling;
    else pai.firstChild = this.nextSibling;
    if (this.nextSibling) this.nextSibling.previousSibling = this.previousSibling;
    else pai.lastChild = this.previousSibling;
    this.parentNode = this.previousSibling = this.nextSibling = null;
  }
}
const nosDe = (no: No): number => {
  let n = 1;
  for (let f = no.firstChild; f; f = f.nextSibling) n += nosDe(f);
  return n;
};
const corpoDe = (n: number, celulas: number) => {
  const corpo = new No();
  for (let i = 0; i < n; i++) corpo.juntar(new No(...Array.from({ length: celulas }, () => new No(new No()))));
  return corpo;
};

// The shapes of a printout: one table of a hundred thousand rows (a year's
// sales), three pieces with the long table in the middle (a count sheet), and
// thousands of small pieces side by side (payslips).
const folhas: [string, () => No][] = [
  ["one table of 100,000 rows", () => new No(new No(new No(new No()), new No(new No(new No(new No())), corpoDe(100_000, 2))))],
  ["three pieces, the middle one long", () => new No(new No(new No()), new No(corpoDe(30_000, 4)), new No(new No(new No())))],
  ["thousands of small pieces", () => new No(...Array.from({ length: 5_000 }, () => new No(new No(new No()), new No(new No()))))],
];

it.each(folhas)("%s: taken away in slices, none of more nodes than its bound, to the last", async (_forma, fazer) => {
  const folha = fazer();
  new No(folha);
  const todos = nosDe(folha);
  // Each yield (a message to itself) closes a slice: the nodes taken out in it are noted.
  const porFatia: number[] = [];
  tirados = 0;
  vi.stubGlobal("MessageChannel", class {
    port1 = { onmessage: null as null | (() => void), close() {} };
    port2 = { postMessage: () => setTimeout(() => { porFatia.push(tirados); tirados = 0; this.port1.onmessage?.(); }) };
  });
  const limite = 5_000;
  await retirarEmFatias(folha as unknown as Element, limite);
  porFatia.push(tirados);
  expect(folha.parentNode).toBe(null);
  expect(folha.firstChild).toBe(null);
  expect(porFatia.reduce((s, n) => s + n, 0)).toBe(todos);
  expect(Math.max(...porFatia)).toBeLessThanOrEqual(limite);
  expect(porFatia.length).toBeGreaterThanOrEqual(Math.ceil(todos / limite));
});
