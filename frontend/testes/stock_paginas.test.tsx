// @vitest-environment happy-dom
// The stock map a page at a time: the first page brings the whole filter's
// count, value and optional columns, the next page is asked as the table
// reaches its end, the search waits for the typing to pause (one query, the
// rows shown stay while the answer comes), and a column's order and a printed
// page are of the whole list.
import { render } from "preact";
import { act } from "preact/test-utils";
import { beforeEach, expect, it, vi } from "vitest";
import { contarDesenhos } from "./desenhos";
import { linhas, listaEmPaginas, mais, vigiarFimDaTabela } from "./lista_em_paginas";
import { respostaReal } from "./respostas";
import { esperarQue, usarEcra, usarRaiz } from "./raiz";

// 450 articles of the real rows' shape (a page after the first), by description "Artigo 001" … "Artigo 450";
// their ids run the other way, and their value falls as the list goes on.
const real = respostaReal("stock.listar.resumo");
const modelo = respostaReal("stock.listar.apos")[0];
const linhaN = (i: number) => ({
  ...modelo, id: 1000 - i, referencia: `R${i}`, descricao: `Artigo ${String(i).padStart(3, "0")}`,
  reservado: 0, encomendado: 0, valor_custo: (451 - i) * 100,
});
const LISTA = Array.from({ length: 450 }, (_, i) => linhaN(i + 1));
// The key of a page that ended on the row `l`: its description and id.
const chave = (l: { descricao: string; id: number }) => ({ descricao: l.descricao, id: l.id });
// The whole list's figures as the server gives them: a reservation among the rows not come yet.
const RESUMO = { quantos: 450, valor_custo: 123_456_700, com_reserva: 1, com_encomenda: 0 };
const servidor = listaEmPaginas(LISTA, (linhas) => ({ ...real, ...RESUMO, linhas }));
const { pedidos, listas, segurar } = servidor;

vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn((metodo: string, params: any) => {
    if (metodo === "tabelas") return Promise.resolve({ armazens: [{ id: 1, nome: "Principal" }] });
    if (metodo !== "stock.listar") return Promise.resolve(null);
    return servidor.pedir(params);
  }),
}));

// The calls read as long answers (transporte/chamada_longa): noted, then made by the page's call as outside a browser.
const longas: string[] = [];
vi.mock("../src/transporte/chamada_longa", async () => {
  const { chamar } = await import("../src/transporte/chamar");
  return { chamarLonga: vi.fn((metodo: string, params: unknown) => (longas.push(metodo), chamar(metodo, params))) };
});

const { chegarAoFim, voltarAoFim } = vigiarFimDaTabela();

const { setSessao } = await import("../src/estado/sessao");
const { limparConsultas } = await import("../src/estado/consultas");
const { default: Stock } = await import("../src/ecras/catalogo/Stock");
const { dinheiro } = await import("../src/util/formatos");

const raizDoTeste = usarRaiz();
// Tall enough for every row of the list: what is drawn is what has come.
usarEcra(20_000);
beforeEach(() => {
  limparConsultas();
  setSessao({ id: 1, login: "u", permissoes: [] });
});

const artigos = (raiz: HTMLElement) => linhas(raiz).map((l) => l.textContent?.match(/Artigo \d{3}/)?.[0]);
const cabecalho = (raiz: HTMLElement, titulo: string) => [...raiz.querySelectorAll<HTMLButtonElement>("th button")].find((b) => b.textContent === titulo);
async function abrir() {
  const raiz = raizDoTeste();
  await act(() => render(<Stock />, raiz));
  await esperarQue(() => linhas(raiz).length === 200);
  return raiz;
}

it("a primeira página traz a contagem, o valor e as colunas de toda a lista; o fim da tabela pede a seguinte", async () => {
  const raiz = await abrir();
  expect(listas()).toEqual([{ armazem_id: 1, q: "", abaixo_minimo: false, limite: 200, resumo: true }]);
  expect(raiz.querySelector(".rodape-lista")?.textContent).toBe(`450 artigos · Valor do stock: ${dinheiro(123_456_700)}`);
  // The reservation is in a row not come yet: its columns show already.
  expect(cabecalho(raiz, "Reservado")).toBeDefined();
  expect(cabecalho(raiz, "Encomendado")).toBeUndefined();
  expect(mais(raiz)).toBe("A mostrar 200 de 450…");
  longas.length = 0;
  await chegarAoFim();
  await esperarQue(() => linhas(raiz).length === 400);
  expect(listas()[1]).toEqual({ armazem_id: 1, q: "", abaixo_minimo: false, apos: chave(LISTA[199]), limite: 200 });
  await chegarAoFim();
  await esperarQue(() => linhas(raiz).length === 450);
  expect(listas()[2]).toMatchObject({ apos: chave(LISTA[399]), limite: 400 });
  expect(mais(raiz)).toBeUndefined();
  expect(artigos(raiz)).toEqual(LISTA.map((l) => l.descricao));
  expect(pedidos).toHaveLength(3);
  // The pages after the first are read in the worker, off the page.
  expect(longas).toEqual(["stock.listar", "stock.listar"]);
});

it("o fim que sai da vista com a página que chega e volta com a rolagem, ditos juntos, pede a página seguinte", async () => {
  const raiz = await abrir();
  await chegarAoFim();
  await esperarQue(() => linhas(raiz).length === 400);
  await voltarAoFim();
  await esperarQue(() => linhas(raiz).length === 450);
  expect(listas()[2]).toMatchObject({ apos: chave(LISTA[399]), limite: 400 });
});

it("enquanto vem a última página, a linha que conta as linhas fica até virem todas", async () => {
  const raiz = await abrir();
  await chegarAoFim();
  await esperarQue(() => linhas(raiz).length === 400);
  segurar(true);
  await chegarAoFim();
  await esperarQue(() => pedidos.length === 3);
  await act(() => new Promise((r) => setTimeout(r, 50)));
  expect(mais(raiz)).toBe("A mostrar 400 de 450…");
  await act(() => pedidos[2].soltar());
  await esperarQue(() => linhas(raiz).length === 450);
  expect(mais(raiz)).toBeUndefined();
});

it("a pesquisa espera pela pausa: uma consulta, nenhuma linha redesenhada, e as linhas ficam enquanto a resposta vem", async () => {
  const raiz = await abrir();
  const pesquisa = raiz.querySelector<HTMLInputElement>('input[aria-label="Pesquisar artigo"]')!;
  segurar(true);
  const desenhos = contarDesenhos("LinhaTabela");
  await act(() => {
    for (let i = 1; i <= "Artigo 4".length; i++) {
      pesquisa.value = "Artigo 4".slice(0, i);
      pesquisa.dispatchEvent(new Event("input", { bubbles: true }));
    }
  });
  expect(desenhos.quantos()).toBe(0);
  await esperarQue(() => pedidos.length === 2);
  await act(() => new Promise((r) => setTimeout(r, 400)));
  expect(listas()).toHaveLength(2);
  expect(listas()[1]).toEqual({ armazem_id: 1, q: "Artigo 4", abaixo_minimo: false, limite: 200, resumo: true });
  // The answer held: the rows and the footer of the list before stay.
  expect(linhas(raiz)).toHaveLength(200);
  expect(raiz.querySelector(".rodape-lista")?.textContent).toContain("450 artigos");
  await act(() => pedidos[1].soltar());
  await esperarQue(() => pesquisa.value === "Artigo 4" && linhas(raiz).length === 200);
});

it("ordenar por uma coluna traz primeiro o resto da lista, numa chamada longa, e ordena-a toda", async () => {
  const raiz = await abrir();
  segurar(true);
  longas.length = 0;
  await act(() => cabecalho(raiz, "Valor")!.click());
  await esperarQue(() => pedidos.length === 2);
  expect(listas()[1]).toMatchObject({ apos: chave(LISTA[199]), limite: -1 });
  // The rest is a long answer, read as one in the worker.
  expect(longas).toEqual(["stock.listar"]);
  // Until the rest comes, the rows stay in the list's order (never the part's smallest as if of the whole).
  expect(artigos(raiz).slice(0, 2)).toEqual(["Artigo 001", "Artigo 002"]);
  await act(() => pedidos[1].soltar());
  // Ascending by value over all 450: the smallest came with the rest.
  await esperarQue(() => artigos(raiz)[0] === "Artigo 450");
  expect(artigos(raiz).slice(0, 3)).toEqual(["Artigo 450", "Artigo 449", "Artigo 448"]);
  expect(pedidos).toHaveLength(2);
});

it("imprimir antes de vir a lista toda traz o resto e imprime todas as linhas", async () => {
  const raiz = await abrir();
  segurar(true);
  await act(() => dispatchEvent(new Event("beforeprint")));
  expect(mais(raiz)).toBe("Impressos 200 de 450: o resto da lista está a ser carregado, imprima de novo para a levar toda.");
  await esperarQue(() => pedidos.length === 2);
  expect(listas()[1]).toMatchObject({ apos: chave(LISTA[199]), limite: -1 });
  await act(() => pedidos[1].soltar());
  await esperarQue(() => linhas(raiz).length === 450);
  expect(artigos(raiz)).toEqual(LISTA.map((l) => l.descricao));
  await act(() => dispatchEvent(new Event("afterprint")));
});
