import { describe, expect, it } from "vitest";
import {
  agrupar, desenharGrupos, lerDias, linhasDaEncomenda, linhasEmLotes, LOTE_CARTOES, LOTE_LINHAS, observacoesEncomenda, valorDoGrupo, type Escolha,
} from "../src/ecras/compras/sugestao";

const l = (artigo_id: number, fornecedor_id: number | null, sugerido: number, custo: number) => ({
  artigo_id,
  fornecedor_id,
  fornecedor: fornecedor_id ? `F${fornecedor_id}` : null,
  sugerido,
  custo,
});

describe("sugestão de encomendas", () => {
  const linhas = [l(1, 7, 10, 250), l(2, null, 3, 1000), l(3, 7, 2.5, 333), l(4, 9, 1, 100), l(5, null, 1, 50)];

  it("agrupa por fornecedor pela ordem em que aparece", () => {
    const g = agrupar(linhas);
    expect(g.map((x) => [x.fornecedor_id, x.linhas.map((y) => y.artigo_id)])).toEqual([
      [7, [1, 3]],
      [null, [2, 5]],
      [9, [4]],
    ]);
  });

  it("valor e linhas só das marcadas, com o custo como preço", () => {
    const g = agrupar(linhas)[0];
    const escolhas = new Map<number, Escolha>([[1, { marcada: true, quantidade: 4 }]]);
    // 4 x 250 + round(2,5 x 333)
    expect(valorDoGrupo(g, escolhas)).toBe(1000 + 833);
    escolhas.set(3, { marcada: false });
    expect(valorDoGrupo(g, escolhas)).toBe(1000);
    expect(linhasDaEncomenda(g, escolhas, null)).toEqual({ entidade_id: 7, linhas: [{ artigo_id: 1, quantidade: 4, preco_unitario: 250 }] });
  });

  it.each([
    ["tudo desmarcado", 0, new Map<number, Escolha>([[1, { marcada: false }], [3, { marcada: false }]]), null, "Nenhuma linha escolhida."],
    ["quantidades a 0", 0, new Map<number, Escolha>([[1, { marcada: true, quantidade: 0 }], [3, { marcada: true, quantidade: 0 }]]), null, "Nenhuma linha escolhida."],
    ["sem fornecedor escolhido", 1, new Map<number, Escolha>(), null, "Escolha o fornecedor destas linhas."],
  ])("%s", (_nome, grupo, escolhas, fornecedor, frase) =>
    expect(linhasDaEncomenda(agrupar(linhas)[grupo], escolhas, fornecedor)).toBe(frase));

  it("o grupo sem fornecedor vai para o escolhido", () => {
    const r = linhasDaEncomenda(agrupar(linhas)[1], new Map(), 12);
    expect(r).toEqual({ entidade_id: 12, linhas: [{ artigo_id: 2, quantidade: 3, preco_unitario: 1000 }, { artigo_id: 5, quantidade: 1, preco_unitario: 50 }] });
  });

  it.each([
    ["", 30, 30],
    ["abc", 30, 30],
    ["0", 15, 1],
    ["400", 15, 365],
    ["45", 30, 45],
  ])("dias %j (omissão %i)", (t, o, v) => expect(lerDias(t, o)).toBe(v));

  it("observações da encomenda", () =>
    expect(observacoesEncomenda(30, 15)).toBe("Sugestão de encomenda (rotação de 30 dias, cobertura de 15 dias)"));
  it.each([
    [0, []],
    [1, [[7, 1]]],
    [2, [[7, 2]]],
    [3, [[7, 2], [null, 1]]],
    [200, [[7, 2], [null, 2], [9, 1]]],
  ])("com %i linhas desenhadas, os cartões e quantas de cada", (mostradas, esperado) => {
    expect(desenharGrupos(agrupar(linhas), mostradas).map(([g, n]) => [g.fornecedor_id, n])).toEqual(esperado);
  });

  // Groups of these sizes, in order (supplier i's lines).
  const grupos = (...tamanhos: number[]) => agrupar(tamanhos.flatMap((n, g) => Array.from({ length: n }, (_, k) => l(1000 * g + k, g + 1, 1, 1))));
  it.each([
    ["hundreds of cards of 3 lines: a batch begins at most LOTE_CARTOES cards", Array(300).fill(3), [1, 2, 100, 101], [3 * LOTE_CARTOES, 6 * LOTE_CARTOES, 900, 900]],
    ["one card of 450 lines: LOTE_LINHAS lines a batch", [450], [1, 2, Math.ceil(450 / LOTE_LINHAS)], [LOTE_LINHAS, 2 * LOTE_LINHAS, 450]],
    // The second card, cut at the end of the first batch, goes on in the second without counting as begun there.
    ["a card cut at a batch's end goes on in the next", [LOTE_LINHAS - 10, 30, ...Array(10).fill(1)], [1, 2], [LOTE_LINHAS, LOTE_LINHAS + 20 + LOTE_CARTOES]],
    ["no lines", [], [0, 1, 5], [0, 0, 0]],
  ])("%s", (_caso, tamanhos, lotes, esperado) => {
    const g = grupos(...tamanhos);
    expect(lotes.map((n) => linhasEmLotes(g, n))).toEqual(esperado);
  });
});
