// @vitest-environment happy-dom
// The purchase suggestion of a shop with hundreds of suppliers (lines made
// from the dispatcher's real answer): it opens with a batch of cards, not all
// of them; the next batch comes when the focus reaches the last card drawn
// (every line is reached from the keyboard); the count line and a cut card's
// value are of all their lines; the spreadsheet's progress draws no card again.
import { render } from "preact";
import { act } from "preact/test-utils";
import { beforeEach, expect, it, vi } from "vitest";
import { contarDesenhos } from "./desenhos";
import { esperarQue, usarRaiz } from "./raiz";
import { respostaReal } from "./respostas";

const sugestaoReal = respostaReal<{ linhas: any[] }>("compras.sugestao");
const pad = (i: number) => String(i).padStart(4, "0");
// 300 suppliers of 3 lines, but the eighth, of 250: the first batch ends inside it.
const TAMANHOS = Array.from({ length: 300 }, (_, f) => (f === 7 ? 250 : 3));
const LINHAS = TAMANHOS.flatMap((n, f) => Array.from({ length: n }, (_, k) => ({
  ...sugestaoReal.linhas[0], artigo_id: 1000 * (f + 1) + k, referencia: `R${pad(f)}-${k}`, descricao: `Artigo ${pad(f)}-${k}`,
  fornecedor_id: f + 1, fornecedor: `Fornecedor ${pad(f + 1)}`, sugerido: 1 + (k % 5), custo: 100 + k,
})));

const enviados: string[] = [];
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string) => {
    if (metodo === "compras.sugestao") return { ...sugestaoReal, linhas: LINHAS.map((l) => ({ ...l })) };
    return null;
  }),
  exportarBinario: vi.fn(async (nome: string) => (enviados.push(nome), {})),
}));
// The long answer made by the page's call, as outside a browser.
vi.mock("../src/transporte/chamada_longa", async () => {
  const { chamar } = await import("../src/transporte/chamar");
  return { chamarLonga: vi.fn((metodo: string, params: unknown) => chamar(metodo, params)) };
});

const { default: Sugestao } = await import("../src/ecras/compras/Sugestao");
const { LOTE_CARTOES, LOTE_LINHAS } = await import("../src/ecras/compras/sugestao");
const { limparConsultas } = await import("../src/estado/consultas");
const { dinheiro } = await import("../src/util/formatos");

const raiz = usarRaiz();
beforeEach(() => {
  enviados.length = 0;
  limparConsultas();
});
const cartoes = () => [...raiz().querySelectorAll<HTMLElement>(".cartao-grupo")];
const quantidades = () => raiz().querySelectorAll('input[aria-label^="Quantidade de "]').length;
const contagem = () => [...raiz().querySelectorAll(".tabela-mais")].at(-1)?.textContent;

async function abrir() {
  await act(() => render(<Sugestao />, raiz()));
  await esperarQue(() => cartoes().length > 0);
}

it("opens with a batch of cards, its count and a cut card's value of all their lines; the focus in the last card draws the next batch", async () => {
  await abrir();
  expect(cartoes()).toHaveLength(LOTE_CARTOES);
  expect(quantidades()).toBe(LOTE_LINHAS);
  expect(contagem()).toBe(`A mostrar ${LOTE_LINHAS} de ${LINHAS.length}…`);
  // The eighth card, cut: its count and its value are of its 250 lines.
  const oitavo = cartoes()[7];
  const desenhadas = LOTE_LINHAS - 7 * 3;
  expect(oitavo.querySelector(".tabela-mais")!.textContent).toBe(`A mostrar ${desenhadas} de 250…`);
  const valor = LINHAS.filter((l) => l.fornecedor_id === 8).reduce((s, l) => s + Math.round(l.sugerido * l.custo), 0);
  expect(oitavo.querySelector("header strong")!.textContent).toBe(dinheiro(valor));
  // A field of an earlier card draws nothing more; one of the last card drawn brings the next batch.
  await act(() => cartoes()[2].querySelector("input")!.focus());
  expect(cartoes()).toHaveLength(LOTE_CARTOES);
  await act(() => oitavo.querySelector<HTMLInputElement>('input[aria-label^="Quantidade de "]')!.focus());
  await esperarQue(() => cartoes().length === 2 * LOTE_CARTOES);
  expect(quantidades()).toBe(250 + 7 * 3 + LOTE_CARTOES * 3);
  expect(oitavo.querySelector(".tabela-mais")).toBe(null);
});

it("the spreadsheet's progress draws no card again", async () => {
  await abrir();
  const desenhos = contarDesenhos("CartaoGrupo");
  const botao = [...raiz().querySelectorAll("button")].find((b) => b.textContent === "Exportar Excel")!;
  await act(() => botao.click());
  await esperarQue(() => enviados.length === 1 && [...raiz().querySelectorAll("button")].some((b) => b.textContent === "Exportar Excel"));
  expect(desenhos.quantos()).toBe(0);
});
