// The arithmetic of a new document and of a receipt, by tables of cases.
import { describe, expect, it } from "vitest";
import {
  juntarOuAcrescentar, limitarCreditavel, precoBase, totaisDocumento, valoresLinha, type Retencao,
} from "../src/ecras/documentos/linhas";
import { calcularRecibo } from "../src/ecras/documentos/recibo";
import { descontoCombinado } from "../src/pos/venda";

const semIva = { comIva: false, global: 0 };
const comIva = { comIva: true, global: 0 };

describe("valores de uma linha", () => {
  it.each([
    ["3 × 1 000,00 a 14 %, preços sem IVA", { q: 3, preco: 100_000, desconto: 0, taxa: 14 }, semIva,
      { bruto: 300_000, desc: 0, liq: 300_000, iva: 42_000, total: 342_000 }],
    ["3 × pvp 1 140,00 a 14 %, preços com IVA", { q: 3, preco: 100_000, pvp: 114_000, desconto: 0, taxa: 14 }, comIva,
      { bruto: 300_000, desc: 0, liq: 300_000, iva: 42_000, total: 342_000 }],
    ["com IVA sem pvp guardado: o preço com a taxa", { q: 1, preco: 87_719, desconto: 0, taxa: 14 }, comIva,
      { total: 100_000, iva: 12_281, liq: 87_719 }],
    ["10 % na linha e 5 % global", { q: 1, preco: 100_000, desconto: 10, taxa: 0 }, { comIva: false, global: 5 },
      { bruto: 100_000, descLinha: 10_000, descGlobal: 4_500, desc: 14_500, liq: 85_500, total: 85_500 }],
    ["documento de stock: sem IVA", { q: 2, preco: 5_000, desconto: 0, taxa: 14 }, { comIva: true, semIva: true, global: 0 },
      { bruto: 10_000, iva: 0, total: 10_000 }],
    ["compra em USD a 900: o preço vezes o câmbio", { q: 2, preco: 1_050, desconto: 0, taxa: 14 }, { comIva: false, cambio: 900, global: 0 },
      { bruto: 1_890_000, iva: 264_600, total: 2_154_600 }],
    ["metade arredonda para cima", { q: 0.5, preco: 1, desconto: 0, taxa: 0 }, semIva, { bruto: 1 }],
  ])("%s", (_n, linha, modo, esperado) => expect(valoresLinha(linha, modo)).toMatchObject(esperado));

  it("desconto combinado de 10 % com 5 % é 14,5 %", () => expect(descontoCombinado(10, 5)).toBeCloseTo(14.5, 10));
});

describe("totais e retenção do documento", () => {
  const ii: Retencao = { codigo: "II", percentagem: 6.5, base: "LIQUIDO" };
  const cativo: Retencao = { codigo: "IVA", percentagem: 50, base: "IVA" };
  it.each([
    ["sem retenção", [], 0, 342_000],
    ["6,5 % sobre o líquido", [ii], 19_500, 322_500],
    ["IVA cativo de 50 %", [cativo], 21_000, 321_000],
    ["as duas somam", [ii, cativo], 40_500, 301_500],
  ])("%s", (_n, rets, retencao, aPagar) => {
    const t = totaisDocumento([{ q: 3, preco: 100_000, desconto: 0, taxa: 14 }], semIva, rets as Retencao[]);
    expect([t.total, t.retencao, t.aPagar]).toEqual([342_000, retencao, aPagar]);
  });
});

describe("linhas novas", () => {
  const artigo = { preco1: 100_000, preco2: 90_000, preco3: 0, custo: 180_000, custo_medio: 50_000 };
  it.each([
    ["venda no nível 2", "venda", 2, 1, false, 90_000],
    ["nível 3 vazio fica no 1", "venda", 3, 1, false, 100_000],
    ["compra: o custo", "compra", 1, 1, false, 180_000],
    ["compra em moeda: o custo ÷ câmbio", "compra", 1, 900, true, 200],
    ["stock: o custo médio", "stock", 1, 1, false, 50_000],
  ] as const)("%s", (_n, ecra, nivel, cambio, estrangeira, preco) =>
    expect(precoBase(artigo, ecra, nivel, cambio, estrangeira)).toBe(preco));

  it("sem repetir linhas, o mesmo artigo e lote soma a quantidade", () => {
    let ls = juntarOuAcrescentar([], { artigo_id: 1, lote: null, quantidade: 1 }, true);
    ls = juntarOuAcrescentar(ls, { artigo_id: 1, lote: null, quantidade: 1 }, true);
    ls = juntarOuAcrescentar(ls, { artigo_id: 1, lote: "L2", quantidade: 1 }, true);
    expect(ls.map((l) => [l.lote, l.quantidade])).toEqual([[null, 2], ["L2", 1]]);
    expect(juntarOuAcrescentar(ls, { artigo_id: 1, lote: null, quantidade: 1 }, false)).toHaveLength(3);
  });

  it("nota de crédito: cada linha fica no que resta por creditar e as esgotadas saem", () => {
    const linhas = [{ artigo_id: 1, quantidade: 3 }, { artigo_id: 1, quantidade: 2 }, { artigo_id: 2, quantidade: 1 }, { artigo_id: 3, quantidade: 0.3333 }];
    const r = limitarCreditavel(linhas, new Map([[1, 4], [2, 0], [3, 1]]));
    expect(r.map((l) => [l.artigo_id, l.quantidade, l.maximo])).toEqual([[1, 3, 3], [1, 1, 1], [3, 0.333, 0.333]]);
    expect(limitarCreditavel(linhas, new Map())).toEqual([]);
  });
});

describe("recibo", () => {
  const ft = (id: number, x: Record<string, number> = {}) => ({
    id, numero_doc: `FT A/${id}`, total: 11_400_00, valor_pendente: 11_400_00, total_iva: 1_400_00, total_liquido: 10_000_00, total_retencao: 0, ...x,
  });
  const ii: Retencao = { codigo: "II", percentagem: 6.5, base: "LIQUIDO" };
  it.each([
    ["sem valor escrito: o calculado", null, 32_500],
    ["escrito 400,00", 40_000, 40_000],
    ["acima do total do recibo: o total", 900_000, 570_000],
  ])("retenção de 6,5 %% ao liquidar 5 700,00: %s", (_n, retido, W) => {
    const r = calcularRecibo({ pendentes: [ft(1)], valores: { 1: 570_000 }, creditos: [], compensar: 0, retencao: ii, retido });
    expect([r.base, r.calculado, r.W, r.M]).toEqual([500_000, 32_500, W, 570_000 - W]);
  });

  it("crédito compensado até ao que falta pagar e o resto em dinheiro", () => {
    const r = calcularRecibo({
      pendentes: [ft(1, { valor_pendente: 60_000, total: 60_000 }), ft(2, { valor_pendente: 40_000, total: 40_000 })],
      valores: { 1: 60_000, 2: 10_000 }, creditos: [{ credito_disponivel: 15_000 }], compensar: 70_000, retencao: null, retido: null,
    });
    expect(r).toMatchObject({ A: 70_000, aberto: 100_000, credito: 15_000, C: 15_000, M: 55_000, W: 0 });
    expect(r.liquidar).toEqual([{ documento_id: 1, valor: 60_000 }, { documento_id: 2, valor: 10_000 }]);
  });

  it.each([
    [[ft(1, { total_retencao: 65_000 })], { 1: 100 }, "FT A/1 já tem a retenção na factura: não se repete no pagamento."],
    [[ft(1, { total_retencao: 1 }), ft(2, { total_retencao: 1 })], { 1: 100, 2: 100 }, "FT A/1, FT A/2 já têm a retenção na factura: não se repete no pagamento."],
    [[ft(1, { total_retencao: 1 }), ft(2)], { 2: 100 }, null],
  ])("factura que já tem retenção: nada retido e a nota", (pendentes, valores, nota) => {
    const r = calcularRecibo({ pendentes, valores, creditos: [], compensar: 0, retencao: ii, retido: 5 });
    expect(r.nota).toBe(nota);
    if (nota) expect(r.W).toBe(0);
  });
});
