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
const { LOTE_CARTOES, LOTE_LINHAS } = await import("../src/ecras/compras/sugestao");
// 300 suppliers of 3 lines, but the last one the first batch begins, of 250: the batch ends inside it.
const GRANDE = LOTE_CARTOES - 1;
const TAMANHOS = Array.from({ length: 300 }, (_, f) => (f === GRANDE ? 250 : 3));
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

it("opens with a batch of cards, its count and a cut card's value of all their lines; the focus on the last lines drawn draws the next batch", async () => {
  await abrir();
  expect(cartoes()).toHaveLength(LOTE_CARTOES);
  expect(quantidades()).toBe(LOTE_LINHAS);
  expect(contagem()).toBe(`A mostrar ${LOTE_LINHAS} de ${LINHAS.length}…`);
  // The last card, cut: its count and its value are of its 250 lines.
  const grande = cartoes()[GRANDE];
  const desenhadas = LOTE_LINHAS - GRANDE * 3;
  expect(grande.querySelector(".tabela-mais")!.textContent).toBe(`A mostrar ${desenhadas} de 250…`);
  const valor = LINHAS.filter((l) => l.fornecedor_id === GRANDE + 1).reduce((s, l) => s + Math.round(l.sugerido * l.custo), 0);
  expect(grande.querySelector("header strong")!.textContent).toBe(dinheiro(valor));
  // A field of an earlier card, or of an early line of the last one, draws nothing more.
  const campos = () => [...grande.querySelectorAll<HTMLInputElement>('input[aria-label^="Quantidade de "]')];
  await act(() => cartoes()[0].querySelector("input")!.focus());
  await act(() => campos()[0].focus());
  expect(quantidades()).toBe(LOTE_LINHAS);
  // The last line drawn brings the next batch, once however often its fields take the focus before it comes: the cut card goes on.
  const ultima = campos().at(-1)!;
  await act(() => {
    ultima.focus();
    ultima.closest("tr")!.querySelector<HTMLInputElement>('input[type="checkbox"]')!.focus();
    ultima.focus();
  });
  await esperarQue(() => quantidades() === 2 * LOTE_LINHAS);
  await act(() => new Promise((r) => setTimeout(r, 50)));
  expect(quantidades()).toBe(2 * LOTE_LINHAS);
  expect(grande.querySelector(".tabela-mais")!.textContent).toBe(`A mostrar ${desenhadas + LOTE_LINHAS} de 250…`);
  expect(contagem()).toBe(`A mostrar ${2 * LOTE_LINHAS} de ${LINHAS.length}…`);
});

it("the spreadsheet's progress draws no card again", async () => {
  await abrir();
  const desenhos = contarDesenhos("CartaoGrupo");
  const botao = [...raiz().querySelectorAll("button")].find((b) => b.textContent === "Exportar Excel")!;
  await act(() => botao.click());
  await esperarQue(() => enviados.length === 1 && [...raiz().querySelectorAll("button")].some((b) => b.textContent === "Exportar Excel"));
  expect(desenhos.quantos()).toBe(0);
});
