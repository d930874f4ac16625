// @vitest-environment happy-dom
// The rest of a list read a page at a time, asked whole (for a column's order
// or a print): it comes in calls of a bounded size, one after another; and
// what comes of a list no longer shown is left out of the one shown.
import { render } from "preact";
import { useState } from "preact/hooks";
import { act } from "preact/test-utils";
import { expect, it, vi } from "vitest";
import { RESTO_POR_CHAMADA } from "../src/chamadas/paginas";
import { listaEmPaginas } from "./lista_em_paginas";
import { esperarQue, usarRaiz } from "./raiz";

// Two bounded calls' worth of rows after the first page, and a few more.
const LISTA = Array.from({ length: 200 + 2 * RESTO_POR_CHAMADA + 7 }, (_, i) => ({ id: i + 1 }));
const servidor = listaEmPaginas(LISTA, (linhas) => ({ linhas, quantos: LISTA.length }));
const { pedidos, listas, segurar } = servidor;

vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn((_metodo: string, params: any) => servidor.pedir(params)),
}));

const { useListaPaginada } = await import("../src/estado/paginadas");
type Lista = import("../src/estado/paginadas").ListaPaginada<{ q: string }, { linhas: { id: number }[]; quantos: number }>;

const raizDoTeste = usarRaiz();

let lista: Lista | null = null;
let filtrar: (q: string) => void = () => {};
function Ecra() {
  const [q, setQ] = useState("");
  filtrar = setQ;
  lista = useListaPaginada<{ q: string }, { linhas: { id: number }[]; quantos: number }>(["resto"], { q }, (f, limite) => ({ metodo: "lista", params: { ...f, limite, resumo: true } }),
    (f, ultima, limite) => ({ metodo: "lista", params: { ...f, apos: { id: ultima.id }, limite } }), 200);
  return null;
}
async function abrir() {
  await act(() => render(<Ecra />, raizDoTeste()));
  await esperarQue(() => lista!.linhas.length === 200);
}

it("o resto de uma lista longa pedido todo vem em chamadas limitadas, cada uma depois da resposta da anterior", async () => {
  await abrir();
  segurar(true);
  await act(() => lista!.paginada.todas());
  for (const [i, pedido] of [[1, { apos: { id: 200 }, limite: RESTO_POR_CHAMADA }], [2, { apos: { id: 200 + RESTO_POR_CHAMADA }, limite: RESTO_POR_CHAMADA }],
    [3, { apos: { id: 200 + 2 * RESTO_POR_CHAMADA }, limite: -1 }]] as const) {
    await esperarQue(() => pedidos.length === i + 1);
    expect(listas()[i]).toEqual({ q: "", ...pedido });
    // The next call waits for this one's answer.
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(pedidos).toHaveLength(i + 1);
    await act(() => pedidos[i].soltar());
  }
  await esperarQue(() => lista!.linhas.length === LISTA.length);
  expect(lista!.linhas.map((l) => l.id)).toEqual(LISTA.map((l) => l.id));
});

it("a resposta que chega de uma lista que deixou de se ver não toma o lugar das páginas da que se vê", async () => {
  await abrir();
  segurar(true);
  await act(() => lista!.paginada.seguinte());
  await esperarQue(() => pedidos.length === 2);
  // Another filter's list comes, and its next page, before the page of the list before.
  await act(() => filtrar("x"));
  await esperarQue(() => pedidos.length === 3);
  await act(() => pedidos[2].soltar());
  await esperarQue(() => lista!.linhas.length === 200 && lista!.filtro?.q === "x");
  await act(() => lista!.paginada.seguinte());
  await esperarQue(() => pedidos.length === 4);
  expect(listas()[3]).toEqual({ q: "x", apos: { id: 200 }, limite: 200 });
  await act(() => pedidos[3].soltar());
  await esperarQue(() => lista!.linhas.length === 400);
  await act(() => pedidos[1].soltar());
  await act(() => new Promise((r) => setTimeout(r, 20)));
  expect(lista!.linhas).toHaveLength(400);
  expect(lista!.filtro).toEqual({ q: "x" });
});

it("each page the view reaches asks as many rows as have come, up to a bound, and the rows come each once in order", async () => {
  await abrir();
  const limites: number[] = [];
  for (let i = 0; i < 6; i++) {
    const antes = lista!.linhas.length;
    await act(() => lista!.paginada.seguinte());
    await esperarQue(() => lista!.linhas.length > antes);
    limites.push(listas().at(-1).limite);
    expect(listas().at(-1).apos).toEqual({ id: antes });
  }
  expect(limites).toEqual([200, 400, 500, 500, 500, 500]);
  expect(lista!.linhas.map((l) => l.id)).toEqual(LISTA.slice(0, 200 + 200 + 400 + 4 * 500).map((l) => l.id));
});
