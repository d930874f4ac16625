import { describe, expect, it } from "vitest";
import { lerCambio, textoCambio, umKwanza } from "../src/ecras/catalogo/moedas";
import { diasSemana, textoRegra, textoValidade } from "../src/ecras/catalogo/promocoes";
import { ajustePossivel, taxaRetorno, textoRetorno } from "../src/ecras/catalogo/fidelizacao";

const moeda = (codigo: string, cambio: number) => ({ codigo, descricao: codigo, simbolo: "$", cambio, ativo: true, pos: false });

describe("moedas", () => {
  it.each([
    [moeda("USD", 0), "Sem câmbio", "\u2014"],
    [moeda("USD", 912.5), "912,5", "0,001096 $"],
    [moeda("EUR", 1000), "1\u00a0000", "0,001 $"],
    [moeda("AOA", 1), "1", "\u2014"],
  ])("%o", (m, cambio, um) => {
    expect(textoCambio(m.cambio)).toBe(cambio);
    expect(umKwanza(m)).toBe(um);
  });

  it.each([
    ["1 012,75", 1012.75],
    ["900", 900],
    ["abc", 0],
  ])("câmbio escrito %j", (t, v) => expect(lerCambio(t)).toBe(v));
});

describe("regras de promoção", () => {
  it("os dias marcados ficam como algarismos ordenados", () => {
    expect(diasSemana([5, 1])).toBe("15");
    expect(diasSemana(new Set([7, 3, 3]))).toBe("37");
    expect(diasSemana([])).toBe("");
  });

  it.each([
    [{ tipo: "LEVE_PAGUE", leve: 3, pague: 2, artigo: "Sumo 1L" }, "leve 3 pague 2 \u00b7 Sumo 1L"],
    [{ tipo: "QUANTIDADE", quantidade_min: 6, desconto_pct: 7.5, familia: "Bebidas" }, "\u22127,5% a partir de 6 un. \u00b7 família Bebidas"],
    [
      { tipo: "HORARIO", desconto_pct: 10, hora_inicio: "17:00", hora_fim: "19:00", dias_semana: "15" },
      "\u221210% das 17:00 às 19:00 (Seg, Sex) \u00b7 todos os artigos",
    ],
    [{ tipo: "HORARIO", desconto_pct: 10, hora_inicio: "17:00", hora_fim: "19:00", dias_semana: "" }, "\u221210% das 17:00 às 19:00 \u00b7 todos os artigos"],
  ] as const)("%o", (r, texto) => expect(textoRegra(r)).toBe(texto));

  it.each([
    [null, null, "Sempre"],
    ["2026-01-01", "2026-01-31", "01/01/2026 a 31/01/2026"],
    ["2026-01-01", null, "01/01/2026 a \u2026"],
    [null, "2026-01-31", "\u2026 a 31/01/2026"],
  ])("validade %s a %s", (i, f, t) => expect(textoValidade(i, f)).toBe(t));
});

describe("fidelização", () => {
  it.each([
    [10000, 100, 1],
    [100000, 1000, 1],
    [30000, 100, 100 / 300],
    [0, 100, 0],
  ])("1 ponto por %i cêntimos a valer %i dá %s%%", (compra, valor, taxa) => expect(taxaRetorno(compra, valor)).toBeCloseTo(taxa, 12));

  it("a explicação começa pela taxa de retorno", () => {
    expect(textoRetorno(10000, 100)).toMatch(/^O cliente recebe 1% do que paga em pontos\. O que paga com pontos não dá pontos\./);
    expect(textoRetorno(30000, 100)).toMatch(/^O cliente recebe 0,33% /);
  });

  it.each([
    ["100", "Campanha", true],
    ["-20", "correcção", true],
    ["100", "ok", false],
    ["100", "  ok  ", false],
    ["0", "Campanha", false],
    ["", "Campanha", false],
    ["abc", "Campanha", false],
    ["1,5", "Campanha", false],
  ])("ajuste de %j pontos por %j", (p, m, ok) => expect(ajustePossivel(p, m)).toBe(ok));
});
