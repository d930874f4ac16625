// @vitest-environment happy-dom
// A long table drawn a window at a time, and a long list drawn in batches: the
// order covers every row, and a printed list carries every row, not only the
// ones drawn so far.
import { render } from "preact";
import { act } from "preact/test-utils";
import { expect, it, vi } from "vitest";
import { type Coluna, Tabela, useLoteContado } from "../src/ui/tabela";
import { usarRaiz } from "./raiz";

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
