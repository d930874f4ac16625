// The rules of the report screens: views and periods, the report's columns,
// the synthesis maths, the inventory dialog's year and warnings, and the
// error texts of an electronic-invoicing row.
import { describe, expect, it } from "vitest";
import { alternarEstado, contagemDe, textosDeErros } from "../src/ecras/fe/regras";
import { badgeValidade, lerDias, margem, somasLote, somasStock } from "../src/ecras/relatorios/regras_stock";
import {
  anoInventarioInicial, avisoNegativos, avisoSemAssinatura, colunasNumericas, estadoInicial, GRUPOS, lerTaxa, linhasSintese,
  periodoAoEscolher, resumoAno, textoPercentagem, tituloChave, vistaDoGrupo,
} from "../src/ecras/relatorios/regras";

describe("vistas e período", () => {
  it.each([
    ["mes", "2026-03-01", "2026-03-14", "2026-01-01"],
    ["mes_armazem", "2026-03-01", "2026-03-14", "2026-01-01"],
    ["mes", "2026-02-01", "2026-03-14", "2026-02-01"],
    ["dia", "2026-03-01", "2026-03-14", "2026-03-01"],
    ["mes", "2025-12-05", "2025-12-20", "2025-01-01"],
  ])("choosing %s over %s..%s starts on %s", (vista, de, ate, inicio) => {
    expect(periodoAoEscolher(vista, de, ate)).toEqual({ de: inicio, ate });
  });
  it("opening with agrupar=mes selects the view and keeps this month; an unknown view opens dia", () => {
    expect(estadoInicial("agrupar=mes", "2026-03-14")).toEqual({ vista: "mes", de: "2026-03-01", ate: "2026-03-14" });
    expect(estadoInicial("agrupar=xpto&saft=1", "2026-03-14").vista).toBe("dia");
  });
  it.each([
    ["vendas", "iva", "dia"],
    ["vendas", "artigo", "artigo"],
    ["equipa", "dia", "operador"],
    ["impostos", "irt_c", "irt_c"],
  ])("the tab %s with the view %s selects %s", (g, actual, esperada) => {
    expect(vistaDoGrupo(GRUPOS.find((x) => x.id === g)!, actual)).toBe(esperada);
  });
  it.each([["dia", "Dia"], ["mes", "Mês"], ["cliente", "Cliente"], ["pagamento", "Forma de pagamento"], ["iva", "Mapa de IVA"]])(
    "the key column of %s is headed %s", (v, t) => expect(tituloChave(v)).toBe(t));
  it("a column appears only when some row has its field; Total always; no lucro, no Margem bruta", () => {
    expect(colunasNumericas([{ chave: "a", docs: 1, total: 5 }]).map((c) => c.titulo)).toEqual(["Docs", "Total"]);
    expect(colunasNumericas([{ chave: "a", total: 5 }, { chave: "b", lucro: -2, total: 1 }]).map((c) => c.titulo)).toEqual(["Total", "Margem bruta"]);
    expect(colunasNumericas([]).map((c) => c.titulo)).toEqual(["Total"]);
  });
  it.each([["6,5", 6.5], ["10", 10], [" 0,25 ", 0.25], ["abc", null], ["101", null], ["-1", null], ["", null]])("rate %j reads %j", (t, v) =>
    expect(lerTaxa(t)).toBe(v));
});

describe("síntese", () => {
  it("a previous value of 0 shows — under Var. %; a missing value leaves both variations empty; sums run on", () => {
    const l = linhasSintese([
      { mes: 1, anterior: 0, atual: 500 },
      { mes: 2, anterior: 200, atual: 100 },
      { mes: 3, anterior: 100, atual: null },
      { mes: 4, anterior: null, atual: null },
    ]);
    expect(l.map((x) => textoPercentagem(x.percentagem))).toEqual(["—", "-50,0%", "—", "—"]);
    expect(l.map((x) => x.variacao)).toEqual([500, -100, null, null]);
    expect(l.map((x) => x.acumAtual)).toEqual([500, 600, 600, 600]);
    expect(linhasSintese([{ mes: 1, anterior: null, atual: null }])[0].acumAtual).toBeNull();
    expect(textoPercentagem(12.345)).toBe("+12,3%");
  });
  it("Melhor mês names the earlier of two equal best months; the mean counts the months with values", () => {
    expect(resumoAno([null, 300, 100, 300, null])).toEqual({ total: 700, media: 233, melhor: 2 });
    expect(resumoAno([null, null])).toEqual({ total: null, media: null, melhor: null });
  });
});

describe("SAF-T", () => {
  it.each([["2026-02-10", 2025], ["2026-01-01", 2025], ["2026-03-31", 2025], ["2026-04-01", 2026], ["2026-12-15", 2026]])(
    "on %s the inventory dialog opens on %i", (d, ano) => expect(anoInventarioInicial(d)).toBe(ano));
  it("negatives: one, three and more references", () => {
    expect(avisoNegativos([])).toBeNull();
    expect(avisoNegativos(["A1"])).toBe("1 artigo tinha existência negativa e fica de fora (A1). Corrija com um Inventário ou o Recálculo de Stock antes de entregar.");
    expect(avisoNegativos(["A", "B", "C", "D"])).toMatch(/^4 artigos tinham existência negativa e ficam de fora \(A, B, C…\)\./);
  });
  it("the purchases warning carries the count; none without unsigned documents", () => {
    expect(avisoSemAssinatura(2)).toBe('2 documento(s) de fornecedor sem os 4 caracteres de assinatura (exportados com "0").');
    expect(avisoSemAssinatura(0)).toBeNull();
  });
});

describe("facturação electrónica", () => {
  it.each([
    ['["NIF inválido","Total errado"]', ["NIF inválido", "Total errado"]],
    ["Ligação recusada: timeout", ["Ligação recusada: timeout"]],
    ['"só um"', ["só um"]],
    ['{"codigo":"E1"}', ['{"codigo":"E1"}']],
    ["", []],
    [null, []],
  ])("erros %j give %j", (erros, linhas) => expect(textosDeErros(erros)).toEqual(linhas));
  it("a state absent from contagem counts 0; pressing the chosen state again clears the filter", () => {
    expect(contagemDe([{ estado: "VALIDO", n: 3 }], "INVALIDO")).toBe(0);
    expect(contagemDe([{ estado: "VALIDO", n: 3 }], "VALIDO")).toBe(3);
    expect(alternarEstado(null, "INVALIDO")).toBe("INVALIDO");
    expect(alternarEstado("INVALIDO", "INVALIDO")).toBeNull();
  });
});

describe("relatórios de stock", () => {
  it.each([[1200, 1000, 20], [900, 1000, -10], [1000, 0, null], [1000, null, null], [null, 1000, null]])(
    "price %j over cost %j gives a margin of %j", (p, c, m) => expect(margem(p, c)).toBe(m));
  it.each([[16, "neutro", "16 dias"], [15, "destaque", "15 dias"], [0, "destaque", "0 dias"], [-3, "perigo", "expirou há 3 dias"]])(
    "a batch %i days from expiry gets a %s badge", (d, tom, texto) => expect(badgeValidade(d)).toEqual({ tom, texto }));
  it.each([["30", 30], ["4a5", 45], ["", 0], ["abc", 0]])("days %j read %i", (t, n) => expect(lerDias(t)).toBe(n));
  it("a batch's entries, exits shown positive and balance", () => {
    expect(somasLote([{ quantidade: 10 }, { quantidade: -3 }, { quantidade: -2.5 }])).toEqual({ entradas: 10, saidas: 5.5, saldo: 4.5 });
  });
  // A row without a value, or with text, counts 0.
  const linhas = [{ valor_custo: 100, valor_venda: 150, lucro: 50 }, { valor_custo: "20.5", valor_venda: null, lucro: -4 }, { valor_custo: "x" }];
  it.each([
    ["existencias", { valor_custo: 120.5, valor_venda: 0, lucro: 0 }],
    ["ruptura", { valor_custo: 120.5, valor_venda: 0, lucro: 0 }],
    ["validade", { valor_custo: 120.5, valor_venda: 0, lucro: 0 }],
    ["previsao", { valor_custo: 120.5, valor_venda: 150, lucro: 46 }],
    ["precos", { valor_custo: 0, valor_venda: 0, lucro: 0 }],
  ])("the situation %s sums what it shows", (situacao, somas) => expect(somasStock(situacao, linhas)).toEqual(somas));
});
