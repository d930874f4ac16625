// @vitest-environment happy-dom
// A long table drawn a window at a time, and a long list drawn in batches: the
// order covers every row, and a printed list carries every row, not only the
// ones drawn so far.
import { render } from "preact";
import { act } from "preact/test-utils";
import { expect, it, vi } from "vitest";
import { type Coluna, ORDENAR_DE_UMA_VEZ, ordenarLinhas, ordenarLinhasEmFatias, Tabela, useLoteContado } from "../src/ui/tabela";
import { esperarQue, usarRaiz } from "./raiz";

const raizDoTeste = usarRaiz();
type Linha = { id: number; nome: string };
const linhas: Linha[] = Array.from({ length: 450 }, (_, i) => ({ id: i + 1, nome: `Documento ${String(i + 1).padStart(3, "0")}` }));
const colunas: Coluna<Linha>[] = [{ id: "id", titulo: "N.º", num: true }, { id: "nome", titulo: "Nome" }];

async function desenhar() {
  const raiz = raizDoTeste();
  await act(() => render(<Tabela colunas={colunas} linhas={linhas} chave={(l) => l.id} longa />, raiz));
  const corpo = () => [...raiz.querySelectorAll("tbody tr:not(.tabela-mais)")].map((tr) => tr.firstElementChild!.textContent);
  const mais = () => raiz.querySelector(".tabela-mais")?.textContent ?? null;
  return { raiz, corpo, mais };
}

// The rows of a 768 px window (a few past its edge), never the 450.
const naJanela = (n: number) => n > 0 && n < 100;

it("draws the rows in view, every row reachable without a count line; a sort orders every row, not only the drawn ones", async () => {
  const { raiz, corpo, mais } = await desenhar();
  expect(naJanela(corpo().length)).toBe(true);
  expect(corpo()[0]).toBe("1");
  expect(mais()).toBe(null);
  const ordenar = raiz.querySelector<HTMLButtonElement>("th button")!;
  await act(() => ordenar.click());
  await act(() => ordenar.click());
  expect(corpo()[0]).toBe("450");
  expect(naJanela(corpo().length)).toBe(true);
});

it.each([
  ["beforeprint", (n: number) => n === 450],
  ["afterprint", naJanela],
] as const)("after %s the table draws the rows it should", async (evento, certas) => {
  const { corpo, mais } = await desenhar();
  await act(() => dispatchEvent(new Event("beforeprint")));
  if (evento === "afterprint") await act(() => dispatchEvent(new Event("afterprint")));
  expect(certas(corpo().length)).toBe(true);
  expect(mais()).toBe(null);
});

// A list read a page at a time: the end row stays in view while the next page
// is on its way, and the batches asked for must not run ahead of the rows at hand.
function Paginada({ aMao, pedidas }: { aMao: number; pedidas: (n: number) => void }) {
  const { mostradas, mais } = useLoteContado(1_000, 200, aMao);
  pedidas(mostradas);
  return <table><tbody>{Array.from({ length: Math.min(mostradas, aMao) }, (_, i) => <tr><td>{i}</td></tr>)}{mais(1)}</tbody></table>;
}

it("a list read a page at a time asks one batch past the rows at hand and counts only those drawn", async () => {
  const vigias: ((e: { isIntersecting: boolean }[]) => void)[] = [];
  vi.stubGlobal("IntersectionObserver", class {
    constructor(f: (e: { isIntersecting: boolean }[]) => void) { vigias.push(f); }
    observe() { queueMicrotask(() => vigias.at(-1)!([{ isIntersecting: true }])); }
    disconnect() {}
  });
  try {
    const raiz = raizDoTeste();
    let pedidas = 0;
    await act(() => render(<Paginada aMao={200} pedidas={(n) => (pedidas = n)} />, raiz));
    for (let i = 0; i < 5; i++) await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(pedidas).toBe(400);
    expect(raiz.querySelector(".tabela-mais")!.textContent).toBe("A mostrar 200 de 1000…");
    await act(() => render(<Paginada aMao={400} pedidas={(n) => (pedidas = n)} />, raiz));
    for (let i = 0; i < 5; i++) await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(pedidas).toBe(600);
    expect(raiz.querySelectorAll("tbody tr:not(.tabela-mais)")).toHaveLength(400);
    // The last page on its way: the batches asked reach the whole count, and the count line stays.
    await act(() => render(<Paginada aMao={800} pedidas={(n) => (pedidas = n)} />, raiz));
    for (let i = 0; i < 5; i++) await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(pedidas).toBe(1000);
    expect(raiz.querySelector(".tabela-mais")!.textContent).toBe("A mostrar 800 de 1000…");
    await act(() => render(<Paginada aMao={1000} pedidas={(n) => (pedidas = n)} />, raiz));
    expect(raiz.querySelector(".tabela-mais")).toBeNull();
    expect(raiz.querySelectorAll("tbody tr")).toHaveLength(1000);
  } finally {
    vi.unstubAllGlobals();
  }
});

// A long list sorted a slice at a time. Each value counts its comparisons (a
// text compared by its words: `toString` once per side).
let comparacoes = 0;
const grupo = (i: number) => ({ toString: () => (comparacoes++, `Grupo ${String((i * 7919) % 97).padStart(2, "0")}`) });
type Longa = { id: number; grupo: { toString(): string } };
const LONGAS: Longa[] = Array.from({ length: ORDENAR_DE_UMA_VEZ + 1_904 }, (_, i) => ({ id: i + 1, grupo: grupo(i) }));
const colunasLongas: Coluna<Longa>[] = [{ id: "id", titulo: "N.º", num: true }, { id: "grupo", titulo: "Grupo", celula: (l) => `G${l.id}` }];

it("a long list's sort runs a slice at a time with its progress, ends in the order of a sort in one go, and a newer sort stops it", async () => {
  // A clock that moves 10 ms at every look: a slice holds a few steps.
  let agora = 0;
  vi.spyOn(performance, "now").mockImplementation(() => (agora += 10));
  try {
    const umaVez = (dir: "asc" | "desc") => ordenarLinhas(LONGAS, colunasLongas, { id: "grupo", dir });
    const descendente = umaVez("desc");
    comparacoes = 0;
    expect(await ordenarLinhasEmFatias(LONGAS, colunasLongas, { id: "grupo", dir: "desc" })).toEqual(descendente);
    const porOrdem = comparacoes;
    let vistas: Longa[] = [];
    const raiz = raizDoTeste();
    await act(() => render(<Tabela colunas={colunasLongas} linhas={LONGAS} chave={(l) => l.id} longa ordenadas={(v) => (vistas = v)} />, raiz));
    const titulo = [...raiz.querySelectorAll<HTMLButtonElement>("th button")].find((b) => b.textContent!.startsWith("Grupo"))!;
    const emCurso = () => raiz.querySelector(".a-ordenar")?.textContent ?? null;
    comparacoes = 0;
    await act(() => titulo.click());
    // The click answers at once: the rows stay as they were and the heading says the sort is under way.
    expect(vistas).toBe(LONGAS);
    expect(emCurso()).toMatch(/^ A ordenar… \d %$/);
    expect(raiz.querySelector("table")!.getAttribute("aria-busy")).toBe("true");
    const ditos = new Set<string>();
    for (let i = 0; i < 2; i++) {
      await act(() => new Promise((r) => setTimeout(r, 0)));
      ditos.add(emCurso()!);
    }
    expect(vistas).toBe(LONGAS);
    expect([...ditos].some((t) => /A ordenar… [1-9]\d? %$/.test(t))).toBe(true);
    // A newer order before the first ends: the first does no other comparison.
    const antes = comparacoes;
    expect(antes).toBeGreaterThan(0);
    expect(antes).toBeLessThan(porOrdem);
    await act(() => titulo.click());
    await esperarQue(() => emCurso() === null);
    expect(vistas).toEqual(descendente);
    expect(comparacoes - antes).toBe(porOrdem);
    expect(titulo.textContent).toBe("Grupo ▼");
    expect(raiz.querySelector("table")!.hasAttribute("aria-busy")).toBe(false);
    // The ascending order too is the one of a sort in one go.
    await act(() => titulo.click());
    expect(titulo.textContent).toBe("Grupo");
    expect(vistas).toBe(LONGAS);
    await act(() => titulo.click());
    await esperarQue(() => emCurso() === null);
    expect(vistas).toEqual(umaVez("asc"));
  } finally {
    vi.restoreAllMocks();
  }
});

it("new rows while a long list is sorted stop that sort: the order shown is of the new rows", async () => {
  const raiz = raizDoTeste();
  let vistas: Longa[] = [];
  const tabela = (linhas: Longa[]) => <Tabela colunas={colunasLongas} linhas={linhas} chave={(l) => l.id} longa ordenadas={(v) => (vistas = v)}
    ordem={{ id: "id", dir: "desc" }} mudarOrdem={() => {}} />;
  let agora = 0;
  vi.spyOn(performance, "now").mockImplementation(() => (agora += 10));
  try {
    await act(() => render(tabela(LONGAS), raiz));
    await act(() => new Promise((r) => setTimeout(r, 0)));
    const novas = LONGAS.slice(0, ORDENAR_DE_UMA_VEZ + 10);
    await act(() => render(tabela(novas), raiz));
    await esperarQue(() => !raiz.querySelector(".a-ordenar"));
    expect(vistas).toEqual([...novas].reverse());
    // The sort of the rows before never landed.
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(vistas.length).toBe(novas.length);
  } finally {
    vi.restoreAllMocks();
  }
});
