// @vitest-environment happy-dom
// The documents list a page at a time: the dates and the search wait for the
// typing to pause (one query), the rows shown stay while the next answer
// comes, the next page is asked as the table reaches its end, and the footer,
// a column's order and a printed page are of the whole list.
import { render } from "preact";
import { act } from "preact/test-utils";
import { beforeEach, expect, it, vi } from "vitest";
import { contarDesenhos } from "./desenhos";
import { linhas, listaEmPaginas, mais, vigiarFimDaTabela } from "./lista_em_paginas";
import { respostaReal } from "./respostas";
import { esperarQue, usarEcra, usarRaiz } from "./raiz";

// 450 documents of the real rows' shape (a page after the first): ids 450 … 1, newest first.
const real = respostaReal("documentos.listar.resumo");
const modelo = respostaReal("documentos.listar.apos")[0];
const linhaN = (id: number) => ({ ...modelo, id, numero_doc: `FT A/${id}`, tipo_codigo: "FT", total: id * 100 });
const LISTA = Array.from({ length: 450 }, (_, i) => linhaN(450 - i));
// The key of a page that ended on the document `id`: its time and id.
const chave = (id: number) => ({ data_hora: modelo.data_hora, id });
// The totals of the whole list as the server gives them: 20 credit notes of 500,00 and a cancelled invoice among them.
const TOTAIS = [
  { ...real.totais[0], tipo_codigo: "FT", estado: "A", quantos: 1, total: 99_900 },
  { ...real.totais[0], tipo_codigo: "FT", estado: "N", quantos: 429, total: 10_000_000 },
  { ...real.totais[0], tipo_codigo: "NC", estado: "N", quantos: 20, total: 1_000_000 },
];
const servidor = listaEmPaginas(LISTA, (linhas) => ({ ...real, linhas, quantos: LISTA.length, totais: TOTAIS }));
const { pedidos, listas, segurar } = servidor;

vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn((metodo: string, params: any) => {
    if (metodo === "tabelas") return Promise.resolve({ tipos_documento: [] });
    if (metodo !== "documentos.listar") return Promise.resolve(null);
    return servidor.pedir(params);
  }),
}));

const { chegarAoFim, emVista } = vigiarFimDaTabela();

const { setSessao } = await import("../src/estado/sessao");
const { limparConsultas } = await import("../src/estado/consultas");
const { default: Documentos } = await import("../src/ecras/documentos/Documentos");
const { dinheiro } = await import("../src/util/formatos");

const raizDoTeste = usarRaiz();
// Tall enough for every row of the list: what is drawn is what has come.
usarEcra(20_000);
beforeEach(() => {
  limparConsultas();
  setSessao({ id: 1, login: "u", permissoes: [] });
});

const numeros = (raiz: HTMLElement) => linhas(raiz).map((l) => l.textContent?.match(/FT A\/\d+/)?.[0]);
async function abrir() {
  const raiz = raizDoTeste();
  await act(() => render(<Documentos consulta="grupo=VENDAS" />, raiz));
  await esperarQue(() => linhas(raiz).length === 200);
  return raiz;
}
const escrever = (el: HTMLInputElement, texto: string) => {
  for (let i = 1; i <= texto.length; i++) {
    el.value = texto.slice(0, i);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  }
};

it("a primeira página traz a contagem e o total de toda a lista; o fim da tabela pede a seguinte", async () => {
  const raiz = await abrir();
  expect(listas()).toEqual([expect.objectContaining({ grupo: "VENDAS", limite: 200, resumo: true })]);
  // 429 invoices of 100 000,00 Kz in all less 20 credit notes of 10 000,00 Kz; the cancelled one left out.
  expect(raiz.querySelector(".rodape-lista")?.textContent).toBe(`450 documentosTotal facturado no período: ${dinheiro(9_000_000)}`);
  expect(mais(raiz)).toBe("A mostrar 200 de 450…");
  await chegarAoFim();
  await esperarQue(() => linhas(raiz).length === 400);
  expect(listas()[1]).toEqual({ ...listas()[0], resumo: undefined, apos: chave(251), limite: 200 });
  expect(mais(raiz)).toBe("A mostrar 400 de 450…");
  await chegarAoFim();
  await esperarQue(() => linhas(raiz).length === 450);
  expect(listas()[2]).toMatchObject({ apos: chave(51), limite: 400 });
  expect(mais(raiz)).toBeUndefined();
  expect(numeros(raiz)).toEqual(LISTA.map((l) => l.numero_doc));
  expect(pedidos).toHaveLength(3);
});

it("enquanto a página seguinte não vem, a tabela não pede outra", async () => {
  const raiz = await abrir();
  segurar(true);
  // The row at the end stays in view while the next page is on its way.
  emVista(true);
  await chegarAoFim();
  await esperarQue(() => pedidos.length === 2);
  await act(() => new Promise((r) => setTimeout(r, 100)));
  expect(mais(raiz)).toBe("A mostrar 200 de 450…");
  // The page comes and pushes that row out of view: the next one waits for the end to come near again.
  emVista(false);
  await act(() => pedidos[1].soltar());
  await esperarQue(() => linhas(raiz).length === 400);
  await act(() => new Promise((r) => setTimeout(r, 100)));
  expect(mais(raiz)).toBe("A mostrar 400 de 450…");
  expect(pedidos).toHaveLength(2);
});

it("as datas e a pesquisa esperam pela pausa: uma consulta, nenhuma linha redesenhada, e as linhas ficam enquanto a resposta vem", async () => {
  const raiz = await abrir();
  const [de, ate] = [...raiz.querySelectorAll<HTMLInputElement>(".campo-data input")];
  const pesquisa = raiz.querySelector<HTMLInputElement>('input[aria-label="Pesquisar documentos"]')!;
  segurar(true);
  const desenhos = contarDesenhos("LinhaTabela");
  await act(() => escrever(pesquisa, "FT"));
  expect(desenhos.quantos()).toBe(0);
  await act(() => {
    escrever(de, "01012025");
    escrever(ate, "31122025");
    escrever(pesquisa, "FT A");
  });
  await esperarQue(() => pedidos.length === 2);
  await act(() => new Promise((r) => setTimeout(r, 400)));
  expect(listas()).toHaveLength(2);
  expect(listas()[1]).toMatchObject({ de: "2025-01-01", ate: "2025-12-31", q: "FT A", resumo: true });
  // The answer held: the rows and the footer of the list before stay.
  expect(linhas(raiz)).toHaveLength(200);
  expect(raiz.querySelector(".rodape-lista")?.textContent).toContain("450 documentos");
  await act(() => pedidos[1].soltar());
  await esperarQue(() => linhas(raiz).length === 200 && !!pesquisa.value);
});

it("outro período cuja primeira página tem tantas linhas como a anterior: o fim da tabela pede a seguinte desse período", async () => {
  const raiz = await abrir();
  const de = raiz.querySelector<HTMLInputElement>(".campo-data input")!;
  segurar(true);
  await act(() => escrever(de, "01012025"));
  await esperarQue(() => pedidos.length === 2);
  // The row at the end is in view already when the year's first page comes.
  emVista(true);
  await act(() => pedidos[1].soltar());
  await esperarQue(() => pedidos.length === 3);
  expect(listas()[2]).toMatchObject({ de: "2025-01-01", apos: chave(251), limite: 200 });
  await act(() => pedidos[2].soltar());
  await esperarQue(() => linhas(raiz).length === 400);
});

it("ordenar por uma coluna traz primeiro o resto da lista, numa chamada, e ordena-a toda", async () => {
  const raiz = await abrir();
  segurar(true);
  const total = [...raiz.querySelectorAll<HTMLButtonElement>("th button")].find((b) => b.textContent === "Total")!;
  await act(() => total.click());
  await esperarQue(() => pedidos.length === 2);
  expect(listas()[1]).toMatchObject({ apos: chave(251), limite: -1 });
  // Until the rest comes, the rows stay in the list's order (never the part's smallest as if of the whole).
  expect(numeros(raiz).slice(0, 2)).toEqual(["FT A/450", "FT A/449"]);
  await act(() => pedidos[1].soltar());
  // Ascending by total over all 450: the smallest came with the rest.
  await esperarQue(() => numeros(raiz)[0] === "FT A/1");
  expect(numeros(raiz).slice(0, 3)).toEqual(["FT A/1", "FT A/2", "FT A/3"]);
  expect(pedidos).toHaveLength(2);
});

it("imprimir antes de vir a lista toda diz quantos leva e traz o resto", async () => {
  const raiz = await abrir();
  segurar(true);
  await act(() => dispatchEvent(new Event("beforeprint")));
  expect(linhas(raiz)).toHaveLength(200);
  expect(mais(raiz)).toBe("Impressos 200 de 450: o resto da lista está a ser carregado, imprima de novo para a levar toda.");
  await esperarQue(() => pedidos.length === 2);
  expect(listas()[1]).toMatchObject({ apos: chave(251), limite: -1 });
  await act(() => pedidos[1].soltar());
  await esperarQue(() => linhas(raiz).length === 450);
  expect(mais(raiz)).toBeUndefined();
  await act(() => dispatchEvent(new Event("afterprint")));
  // Every row has come: nothing left to count.
  expect(linhas(raiz)).toHaveLength(450);
  expect(mais(raiz)).toBeUndefined();
});
