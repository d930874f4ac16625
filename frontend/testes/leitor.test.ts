import { describe, expect, it } from "vitest";
import { BufferLeitor } from "../src/util/leitor";
import { compararCelulas, proximaOrdem, tendencia } from "../src/util/tabela";

describe("buffer do leitor", () => {
  it("uma pausa maior que o intervalo começa outra leitura; Enter fecha", () => {
    const b = new BufferLeitor(70);
    expect(b.juntar("x", 0)).toBe("novo");
    expect(b.juntar("5", 500)).toBe("novo");
    for (const [i, c] of [..."601234"].entries()) expect(b.juntar(c, 520 + i * 15)).toBe("continua");
    expect(b.fechar("Enter")).toEqual({ codigo: "5601234", terminador: "Enter", msPorCaracter: 16 });
    expect(b.teclas).toEqual([]);
  });
  it("sem terminador precisa de 8 caracteres", () => {
    const b = new BufferLeitor(120);
    [..."1234567"].forEach((c, i) => b.juntar(c, i * 30));
    expect(b.fechar("nenhum")).toBeNull();
    [..."12345678"].forEach((c, i) => b.juntar(c, 1000 + i * 30));
    expect(b.fechar("nenhum")?.codigo).toBe("12345678");
  });
});

describe("tabelas", () => {
  it("vazios no fim nos dois sentidos; números como números; texto sem acentos nem maiúsculas e com algarismos", () => {
    const v = ["b", "", "Á", null, "a10", "a9"];
    expect([...v].sort((x, y) => compararCelulas(x, y, "asc"))).toEqual(["Á", "a9", "a10", "b", "", null]);
    expect([...v].sort((x, y) => compararCelulas(x, y, "desc")).slice(0, 4)).toEqual(["b", "a10", "a9", "Á"]);
    expect([10, 9, 100].sort((x, y) => compararCelulas(x, y, "asc"))).toEqual([9, 10, 100]);
    expect([null, "asc", "desc"].map((o) => proximaOrdem(o as any))).toEqual(["asc", "desc", null]);
  });
  it("tendência", () => {
    expect(tendencia(150, 100)).toBe(50);
    expect(tendencia(50, -100)).toBe(150);
    expect(tendencia(1, 3)).toBe(-66.7);
    expect(tendencia(5, null)).toBeNull();
  });
});

describe("fotos", () => {
  it("cabe em 800 no lado maior, nunca aumenta", async () => {
    const { medidaAjustada } = await import("../src/util/fotos");
    expect(medidaAjustada(1600, 1200, 800)).toEqual({ largura: 800, altura: 600 });
    expect(medidaAjustada(300, 900, 800)).toEqual({ largura: 267, altura: 800 });
    expect(medidaAjustada(400, 300, 800)).toEqual({ largura: 400, altura: 300 });
  });
});
