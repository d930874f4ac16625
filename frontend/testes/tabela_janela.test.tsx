// @vitest-environment happy-dom
// A long table keeps in the page only the rows near the view, however far it
// is scrolled and after a sort; the keys still reach any row; the printed page
// and the spreadsheet take every row. The layout is a box 600 px high that
// scrolls, a 40 px heading and rows 30 px high.
import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { type Coluna, Tabela } from "../src/ui/tabela";
import { esperarQue, usarRaiz } from "./raiz";

const VISTA = 600;
const CABECA = 40;
const LINHA = 30;
const POUCAS = 200;
// At most this many rows are drawn past each edge of the view: each row drawn is laid out again at every jump.
const ALEM = 6;

type Linha = { n: number; nome: string };
const lista = (quantas: number): Linha[] => Array.from({ length: quantas }, (_, i) => ({ n: i + 1, nome: `Artigo ${i + 1}` }));
const GRANDE = lista(50_000);
const colunas: Coluna<Linha>[] = [{ id: "n", titulo: "N.º", num: true }, { id: "nome", titulo: "Nome" }];

// Each row's height (the fixture's rows are all LINHA high unless a test says otherwise).
let alturaDe: (tr: HTMLTableRowElement) => number;

const raizDoTeste = usarRaiz();
let caixa: HTMLElement;
const corpo = () => caixa.querySelector<HTMLElement>("tbody")!;
const desenhadas = () => [...caixa.querySelectorAll<HTMLTableRowElement>("tr")].filter((tr) => tr.parentElement!.tagName === "TBODY");
const numeros = () => desenhadas().map((tr) => Number(tr.cells[0].textContent));
// The room above and below the rows drawn, with theirs: the whole list's height.
const altura = () => {
  const px = (v: string) => parseFloat(corpo().style.getPropertyValue(v)) || 0;
  return px("--antes") + px("--depois") + desenhadas().length * LINHA;
};

beforeEach(() => {
  caixa = document.createElement("div");
  caixa.style.overflowY = "auto";
  const maximo = () => Math.max(0, CABECA + altura() - VISTA);
  Object.defineProperties(caixa, {
    clientHeight: { get: () => VISTA },
    offsetHeight: { get: () => VISTA },
    scrollHeight: { get: () => CABECA + altura() },
  });
  caixa.scrollTo = ((o: ScrollToOptions) => {
    caixa.scrollTop = Math.min(Math.max(0, o.top ?? 0), maximo());
    caixa.dispatchEvent(new Event("scroll"));
  }) as typeof caixa.scrollTo;
  raizDoTeste().appendChild(caixa);
  // The body starts under the heading, and moves up as the box scrolls.
  vi.spyOn(HTMLTableSectionElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    const top = this.tagName === "TBODY" ? CABECA - caixa.scrollTop : 0;
    return { top, bottom: top, left: 0, right: 0, width: 0, height: 0, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
  });
  alturaDe = () => LINHA;
  vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this.tagName === "TR" ? alturaDe(this as HTMLTableRowElement) : 0;
  });
  vi.spyOn(HTMLTableRowElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLTableRowElement) {
    const height = alturaDe(this);
    return { top: 0, bottom: height, left: 0, right: 0, width: 0, height, x: 0, y: 0, toJSON: () => ({}) } as DOMRect;
  });
});
afterEach(() => {
  render(null, caixa);
  vi.restoreAllMocks();
});

const rolar = (top: number) => act(() => caixa.scrollTo({ top }));
const desenhar = (linhas: Linha[], mais: Partial<Parameters<typeof Tabela<Linha>>[0]> = {}) =>
  act(() => render(<Tabela colunas={colunas} linhas={linhas} chave={(l) => l.n} longa {...mais} />, caixa));
// The rows drawn are the view's and a few past its edges, one run of the list, and hold the rows in view: from `de` to `ate`.
const mostra = (de: number, ate: number) => {
  const ns = numeros();
  expect(ns.length).toBeLessThanOrEqual(NA_VISTA + 1 + 2 * ALEM);
  expect(ns.every((n, i) => i === 0 || Math.abs(n - ns[i - 1]) === 1)).toBe(true);
  for (let n = Math.min(de, ate); n <= Math.max(de, ate); n++) expect(ns).toContain(n);
};
const NA_VISTA = VISTA / LINHA;

it("50 000 rows: the rows in the page stay few at the top, in the middle, at the end and after a sort there", async () => {
  await desenhar(GRANDE);
  mostra(1, NA_VISTA);
  expect(altura()).toBe(50_000 * LINHA);
  await rolar(CABECA + 25_000 * LINHA);
  mostra(25_001, 25_000 + NA_VISTA);
  await rolar(Infinity);
  expect(numeros().at(-1)).toBe(50_000);
  mostra(50_001 - NA_VISTA, 50_000);
  // Sorted down by number while at the end: the end of the new order is drawn.
  const ordenar = caixa.querySelector<HTMLButtonElement>("th button")!;
  await act(() => ordenar.click());
  await act(() => ordenar.click());
  // A long list is sorted a slice at a time.
  await esperarQue(() => numeros().at(-1) === 1);
  mostra(NA_VISTA, 1);
  expect(altura()).toBe(50_000 * LINHA);
});

it("a first row a pixel shorter (the heading takes its top border) is no measure of the others: the room and the rows far down stay right", async () => {
  alturaDe = (tr) => (tr.getAttribute("data-index") === "0" ? LINHA - 1 : LINHA);
  const px = (v: string) => parseFloat(corpo().style.getPropertyValue(v)) || 0;
  await desenhar(GRANDE);
  mostra(1, NA_VISTA);
  expect(px("--depois")).toBe((50_000 - desenhadas().length) * LINHA);
  await rolar(CABECA + LINHA - 1 + 25_000 * LINHA);
  mostra(25_002, 25_001 + NA_VISTA);
  expect(px("--antes")).toBe(LINHA - 1 + (numeros()[0] - 2) * LINHA);
});

it("the keys go past the rows drawn: End, the arrows and Home land the focus on the right row", async () => {
  const abrir = vi.fn();
  await desenhar(GRANDE, { clicar: abrir });
  const focada = () => Number((document.activeElement as HTMLTableRowElement).cells?.[0].textContent);
  const tecla = (key: string) => act(() => { document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true })); });
  desenhadas()[0].focus();
  // Down one row at a time past the rows drawn at first.
  for (let i = 0; i < 60; i++) await tecla("ArrowDown");
  expect(focada()).toBe(61);
  await tecla("End");
  expect(focada()).toBe(50_000);
  expect(desenhadas().length).toBeLessThan(POUCAS);
  await tecla("ArrowUp");
  expect(focada()).toBe(49_999);
  await tecla("Enter");
  expect(abrir).toHaveBeenCalledWith(GRANDE[49_998]);
  await tecla("Home");
  expect(focada()).toBe(1);
  mostra(1, NA_VISTA);
});

it("a printed page carries every row and the spreadsheet is told them all in the order shown; the window comes back after", async () => {
  const linhas = lista(1_000);
  let exportadas: Linha[] = [];
  await desenhar(linhas, { ordenadas: (v) => (exportadas = v) });
  mostra(1, NA_VISTA);
  await act(() => caixa.querySelector<HTMLButtonElement>("th button")!.click());
  await act(() => caixa.querySelector<HTMLButtonElement>("th button")!.click());
  expect(exportadas.map((l) => l.n)).toEqual(linhas.map((l) => l.n).reverse());
  await act(() => dispatchEvent(new Event("beforeprint")));
  expect(numeros()).toEqual(exportadas.map((l) => l.n));
  await act(() => dispatchEvent(new Event("afterprint")));
  mostra(1_000, 1_001 - NA_VISTA);
});

it("a screen printing a page of its own keeps its table windowed while the page prints", async () => {
  await desenhar(GRANDE);
  const area = document.createElement("div");
  area.id = "print-area";
  area.appendChild(document.createElement("div"));
  document.body.appendChild(area);
  try {
    await act(() => dispatchEvent(new Event("beforeprint")));
    expect(desenhadas().length).toBeLessThan(POUCAS);
    await act(() => dispatchEvent(new Event("afterprint")));
  } finally {
    area.remove();
  }
  mostra(1, NA_VISTA);
});

it("rows the resize observer reports taller are drawn again at the next frame, once, not within its report", async () => {
  // The browser's observers (the rows', the box's), their reports made by the test.
  const observadores: Observador[] = [];
  class Observador {
    vistas = new Set<Element>();
    constructor(public relatar: (e: ResizeObserverEntry[]) => void) {
      observadores.push(this);
    }
    observe(el: Element) {
      this.vistas.add(el);
    }
    unobserve(el: Element) {
      this.vistas.delete(el);
    }
    disconnect() {
      this.vistas.clear();
    }
  }
  vi.stubGlobal("ResizeObserver", Observador);
  (window as any).ResizeObserver = Observador;
  const quadros: FrameRequestCallback[] = [];
  vi.stubGlobal("requestAnimationFrame", (f: FrameRequestCallback) => quadros.push(f));
  try {
    await desenhar(GRANDE);
    mostra(1, NA_VISTA);
    const antes = desenhadas().length;
    // Every row drawn is now twice as tall (a column grew narrower and its texts wrapped).
    alturaDe = () => 2 * LINHA;
    const dasLinhas = observadores.find((o) => [...o.vistas].some((el) => el.tagName === "TR"))!;
    const linhasVistas = [...dasLinhas.vistas].filter((el): el is HTMLTableRowElement => el.tagName === "TR" && el.isConnected);
    expect(linhasVistas.length).toBe(antes);
    await act(() => dasLinhas.relatar(linhasVistas.map((tr) => ({ target: tr, borderBoxSize: [{ blockSize: 2 * LINHA, inlineSize: 0 }] }) as unknown as ResizeObserverEntry)));
    // Within the report nothing is drawn again; one frame is asked for all of them.
    expect(desenhadas().length).toBe(antes);
    expect(quadros).toHaveLength(1);
    await act(() => quadros.shift()!(0));
    expect(desenhadas().length).toBeLessThan(antes);
    mostra(1, VISTA / (2 * LINHA));
  } finally {
    delete (window as any).ResizeObserver;
  }
});

it.each([
  // A step of a screen keeps some rows drawn: the rows past the view's edges come with the others.
  { rolagem: "a step of a screen", ate: CABECA + NA_VISTA * LINHA, de: NA_VISTA + 1, saltou: false },
  // A jump past every row drawn (a deep scroll, one frame after another) draws the rows in view alone; the others come as the view rests.
  { rolagem: "a jump far down", ate: CABECA + 25_000 * LINHA, de: 25_001, saltou: true },
])("$rolagem: the rows in view drawn at once, the rows past the edges then or once the view rests", async ({ ate, de, saltou }) => {
  await desenhar(GRANDE);
  const quadros: FrameRequestCallback[] = [];
  vi.stubGlobal("requestAnimationFrame", (f: FrameRequestCallback) => quadros.push(f));
  await rolar(ate);
  const naVista = Array.from({ length: NA_VISTA }, (_, i) => de + i);
  expect(numeros()).toEqual(expect.arrayContaining(naVista));
  const abaixo = () => numeros().filter((n) => n >= de + NA_VISTA).length;
  const acima = () => numeros().filter((n) => n < de).length;
  // At most the row cut at the bottom edge; no frame asked while the view scrolls.
  if (saltou) expect(acima() + abaixo()).toBeLessThanOrEqual(1);
  expect(quadros).toHaveLength(0);
  await esperarQue(() => acima() >= ALEM - 1 && abaixo() >= ALEM - 1);
  mostra(de, de + NA_VISTA - 1);
  expect(altura()).toBe(50_000 * LINHA);
});

it("a page that comes at the end of a long list has only its own rows' places worked out, and the list's end is right", async () => {
  const linhas = lista(50_200);
  let chaves = 0;
  const chave = (l: Linha) => (chaves++, l.n);
  await desenhar(linhas.slice(0, 50_000), { chave });
  chaves = 0;
  await desenhar(linhas, { chave });
  // The rows drawn and the page's 200, not the 50,000 before them.
  expect(chaves).toBeLessThan(1_000);
  expect(altura()).toBe(50_200 * LINHA);
  await rolar(Infinity);
  mostra(50_201 - NA_VISTA, 50_200);
  // Another list of as many rows and more is worked out whole.
  await desenhar(lista(60_000).map((l) => ({ ...l, n: l.n + 100_000 })), { chave });
  expect(altura()).toBe(60_000 * LINHA);
  await rolar(Infinity);
  expect(numeros().at(-1)).toBe(160_000);
});
