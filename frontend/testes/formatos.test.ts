import { describe, expect, it } from "vitest";
import { centimos, contagem, data, dataHora, dinheiro, numero, percentagem } from "../src/util/formatos";
import { inteiroPorExtenso, porExtenso } from "../src/util/extenso";
import { nifValido } from "../src/util/nif";
import { classeDoCodigo, digitoCerto, julgarLeitura } from "../src/util/codigos";

const NB = "\u00a0";

describe("formatos", () => {
  it.each([
    [dinheiro(123456), `1${NB}234,56 Kz`],
    [dinheiro(-5), "\u22120,05 Kz"],
    [numero(0.0004), "0"],
    [numero(-0.0004), "0"],
    [numero(1234567.891), `1${NB}234${NB}567,891`],
    // Groups at their edges, trailing zeros dropped down to the least decimals asked, a round up that adds a group.
    [numero(999), "999"],
    [numero(1000), `1${NB}000`],
    [numero(123456), `123${NB}456`],
    [numero(-1234.5), `\u22121${NB}234,5`],
    [numero(2.5, 3), "2,5"],
    [numero(2, 2, 2), "2,00"],
    [numero(2.1, 3, 2), "2,10"],
    [numero(2.1234, 2, 3), "2,120"],
    [numero(7, 0), "7"],
    [numero(NaN), "0"],
    [dinheiro(99999999), `999${NB}999,99 Kz`],
    [numero(999999.995, 2), `1${NB}000${NB}000`],
    [numero(1e21), "1e+21"],
    [percentagem(14), "14 %"],
    [percentagem(6.5), "6,5 %"],
    [data("2026-03-05T10:20:00"), "05/03/2026"],
    [data(""), "\u2014"],
    [dataHora("2026-03-05T10:20:00"), "05/03/2026 10:20"],
  ])("%s", (obtido, esperado) => expect(obtido).toBe(esperado));

  it.each([
    ["1.234,56 Kz", 123456],
    ["12.5", 1250],
    ["abc", 0],
    ["1 000 kz", 100000],
    ["", 0],
  ])("cêntimos de %s", (t, c) => expect(centimos(t)).toBe(c));

  it.each([
    [contagem(1, "venda"), "1 venda"],
    [contagem(0, "venda"), "0 vendas"],
    [contagem(2, "venda"), "2 vendas"],
    [contagem(-1, "dia"), "-1 dia"],
    [contagem(1.5, "hora"), "1.5 horas"],
    [contagem("1", "factura"), "1 factura"],
    [contagem("12", "factura"), "12 facturas"],
    [contagem(1, "sessão", "sessões"), "1 sessão"],
    [contagem(0, "utilizador", "utilizadores"), "0 utilizadores"],
    [contagem(3, "sessão", "sessões"), "3 sessões"],
    [contagem(1, "venda anulada", "vendas anuladas"), "1 venda anulada"],
  ])("contagem %s", (texto, esperado) => expect(texto).toBe(esperado));
});

describe("por extenso", () => {
  it.each([
    [100, "Um kwanza"],
    [2021050, "Vinte mil duzentos e dez kwanzas e cinquenta cêntimos"],
    [1, "Zero kwanzas e um cêntimo"],
    [-250, "Dois kwanzas e cinquenta cêntimos"],
  ])("%i cêntimos", (c, t) => expect(porExtenso(c)).toBe(t));

  // "e" before the last group when it is below one hundred or a round hundred.
  it.each([
    [0, "zero"],
    [100, "cem"],
    [121, "cento e vinte e um"],
    [205, "duzentos e cinco"],
    [1000, "mil"],
    [1001, "mil e um"],
    [1100, "mil e cem"],
    [1250, "mil duzentos e cinquenta"],
    [2000, "dois mil"],
    [1000000, "um milhão"],
    [1000200, "um milhão e duzentos"],
    [2500000, "dois milhões e quinhentos mil"],
    [2500001, "dois milhões quinhentos mil e um"],
    [1200300, "um milhão duzentos mil e trezentos"],
    [1000000000, "um mil milhões"],
    [3000000100, "três mil milhões e cem"],
  ])("%i", (n, t) => expect(inteiroPorExtenso(n)).toBe(t));
});

describe("NIF", () => {
  it.each([
    ["001234567LA041", true],
    ["12345", false],
    ["", true],
    ["999999999", true],
    ["5417 038 461", true],
    ["123456789", false],
  ])("%s", (nif, ok) => expect(nifValido(nif)).toBe(ok));
  it("outro país passa sempre", () => expect(nifValido("12", "PT")).toBe(true));
});

describe("códigos de barras", () => {
  it.each([
    ["5601234567890", "EAN-13"],
    ["9789720049999", "ISBN (livro)"],
    ["96385074", "EAN-8"],
    ["036000291452", "UPC-A"],
    ["15601234567893", "GTIN-14 (caixa)"],
    ["]C10105601234567893" + "10LOTE1", "GS1 (com lote ou validade)"],
    ["(01)05601234567893(10)A", "GS1 (com lote ou validade)"],
    ["0105601234567893", "Código interno (Code 128, Code 39 ou QR)"],
    ["ABC-123", "Código interno (Code 128, Code 39 ou QR)"],
  ])("%s", (c, classe) => expect(classeDoCodigo(c)).toBe(classe));

  it.each([
    ["4006381333931", true],
    ["4006381333932", false],
    ["96385074", true],
    ["036000291452", true],
    ["12345", null],
  ])("dígito de %s", (c, ok) => expect(digitoCerto(c)).toBe(ok));

  it("leitura rápida aceite, escrita à mão recusada, curta sem terminador recusada", () => {
    const rapida = "5601234".split("").map((c, i) => ({ c, t: i * 20 }));
    expect(julgarLeitura(rapida, "Enter", 70)).toEqual({ codigo: "5601234", terminador: "Enter", msPorCaracter: 20 });
    const lenta = "5601234".split("").map((c, i) => ({ c, t: i * 150 }));
    expect(julgarLeitura(lenta, "Enter", 70)).toBeNull();
    expect(julgarLeitura(rapida, "nenhum", 70)).toBeNull();
  });
});
