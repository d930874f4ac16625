import { describe, expect, it } from "vitest";
import {
  diferenca,
  estadoLote,
  filtrarLotes,
  lerContado,
  linhasDoInventario,
  observacoesInventario,
  resumoLotes,
  seloValidade,
  somarLeitura,
  temDiferenca,
  textoRecalculo,
  valorDasDiferencas,
} from "../src/ecras/catalogo/stock";

describe("estado dos lotes", () => {
  it.each([
    // dias até expirar, aviso do artigo, estado, selo
    [0, 30, "aviso", "Expira hoje"],
    [12, 30, "aviso", "Faltam 12 d"],
    [30, null, "aviso", "Faltam 30 d"],
    [31, null, "ok", null],
    [10, 7, "ok", null],
    [-3, 30, "expirado", "Expirado há 3 d"],
    [null, 30, "sem", null],
    [undefined, 9999, "sem", null],
  ])("%s dia(s) com aviso a %s: %s", (dias, aviso, estado, selo) => {
    expect(estadoLote(dias, aviso)).toBe(estado);
    expect(seloValidade(dias, aviso)).toBe(selo);
  });
});

describe("ecrã de lotes e mapa de stock", () => {
  const lotes = [
    { id: 1, dias_validade: 0, aviso_validade_dias: 30, quantidade: 2, custo: 1000 },
    { id: 2, dias_validade: null, aviso_validade_dias: 30, quantidade: 5, custo: 333 },
    { id: 3, dias_validade: -1, aviso_validade_dias: 30, quantidade: 1, custo: 500 },
    { id: 4, dias_validade: -9, aviso_validade_dias: 30, quantidade: 0, custo: 700 },
    { id: 5, dias_validade: 40, aviso_validade_dias: 60, quantidade: 1.5, custo: 1001 },
  ];

  it("os mosaicos contam só lotes com stock; o valor soma todos os listados", () =>
    expect(resumoLotes(lotes)).toEqual({ comStock: 4, aExpirar: 2, expirados: 1, valor: 2000 + 1665 + 500 + 0 + 1502 }));

  it("o lote sem validade nunca aparece em «A expirar» nem em «Expirados»", () => {
    expect(filtrarLotes(lotes, "aviso").map((l) => l.id)).toEqual([1, 5]);
    expect(filtrarLotes(lotes, "expirado").map((l) => l.id)).toEqual([3, 4]);
    expect(filtrarLotes(lotes, "todos")).toHaveLength(5);
  });
});

describe("contagem do inventário", () => {
  it.each([
    ["12,5", 12.5],
    [" 3 ", 3],
    ["0", 0],
    ["", undefined],
    ["   ", undefined],
    ["-1", NaN],
    ["abc", NaN],
  ])("contado %j", (texto, esperado) => expect(lerContado(texto)).toBe(esperado));

  it("diferença = contado - stock, só nas linhas contadas", () => {
    expect(diferenca("12,5", 10)).toBe(2.5);
    expect(diferenca("", 10)).toBeNull();
    expect(temDiferenca(diferenca("10", 10))).toBe(false);
    expect(temDiferenca(diferenca("0,3", 0.1 + 0.2))).toBe(false);
    expect(temDiferenca(diferenca("9", 10))).toBe(true);
  });

  it("cada leitura soma a quantidade lida ao contado", () => {
    let t = "";
    for (let i = 0; i < 3; i++) t = somarLeitura(t, 1);
    expect(t).toBe("3");
    expect(somarLeitura("2", 0.75)).toBe("2,75");
    expect(somarLeitura("", 0.75)).toBe("0,75");
    expect(somarLeitura("1234", 1)).toBe("1235");
  });

  const linha = (artigo_id: number, stock: number, custo_medio: number, contado: string) => ({ artigo_id, stock, custo_medio, contado });

  it.each([
    [[linha(1, 5, 100, ""), linha(2, 1, 100, " ")], "Indique pelo menos uma quantidade contada."],
    [[linha(1, 5, 100, "4"), linha(2, 1, 100, "-1")], "Há quantidades inválidas."],
    [[linha(1, 5, 100, "4"), linha(2, 1, 100, "x")], "Há quantidades inválidas."],
  ])("gravar pára: %s", (linhas, frase) => expect(linhasDoInventario(linhas)).toBe(frase));

  it("grava as linhas contadas, também as iguais ao stock", () => {
    const linhas = [linha(1, 5, 1000, "4"), linha(2, 1, 300, "1"), linha(3, 2, 500, ""), linha(4, 0, 333, "1,5")];
    expect(linhasDoInventario(linhas)).toEqual([
      { artigo_id: 1, quantidade: 4 },
      { artigo_id: 2, quantidade: 1 },
      { artigo_id: 4, quantidade: 1.5 },
    ]);
    // -1 x 1000 + 1,5 x 333 (499,5 → 500)
    expect(valorDasDiferencas(linhas)).toBe(-500);
  });

  it("textos do documento e do recálculo", () => {
    expect(observacoesInventario("2026-03-05", 12)).toBe("Inventário de 05/03/2026 \u2014 12 artigos contados");
    expect(textoRecalculo(1, 0, 4)).toBe("Stock recalculado: 1 existência(s) e 0 lote(s) corrigidos; 4 saldo(s) de movimentos refeitos.");
  });
});
