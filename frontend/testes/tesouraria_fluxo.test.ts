import { describe, expect, it } from "vitest";
import { anulavel, saldoCorrido } from "../src/ecras/tesouraria/fluxo";
import { devolucaoPronta, filtrarVencidos, regularizacaoPronta, resumoPendentes } from "../src/ecras/contas/contas";

const m = (chave: string, tipo: "ENTRADA" | "SAIDA", valor: number, anulado = 0, origem = "TESOURARIA") => ({ chave, tipo, valor, anulado, origem });

describe("saldo corrido", () => {
  it.each([
    ["sem movimentos", 1000, [], []],
    ["entradas somam, saídas subtraem", 1000, [m("a", "ENTRADA", 500), m("b", "SAIDA", 300)], [1500, 1200]],
    ["anulado no meio: as linhas seguintes como se não existisse", 1000,
      [m("a", "ENTRADA", 500), m("b", "SAIDA", 900, 1), m("c", "SAIDA", 200)], [1500, 1500, 1300]],
    ["saldo pode ficar negativo", 0, [m("a", "SAIDA", 250)], [-250]],
  ])("%s", (_n, inicial, movs, saldos) => expect(saldoCorrido(inicial, movs).map((x) => x.saldo)).toEqual(saldos));

  it.each([
    [m("a", "SAIDA", 1), true],
    [m("a", "SAIDA", 1, 1), false],
    [m("a", "ENTRADA", 1, 0, "CAIXA"), false],
    [m("a", "ENTRADA", 1, 0, "DOCUMENTO"), false],
    [null, false],
  ])("anulável %j", (mov, ok) => expect(anulavel(mov)).toBe(ok));
});

describe("contas correntes", () => {
  it("por vencer = total − vencido", () =>
    expect(resumoPendentes([{ total: 1000, vencido: 400 }, { total: 500, vencido: 0 }])).toEqual({ total: 1500, vencido: 400, porVencer: 1100, n: 2 }));
  it.each([
    [0, "acerto", false],
    [100, "acer", false],
    [100, "  acer  ", false],
    [100, "acert", true],
  ])("regularização %i «%s»", (v, j, ok) => expect(regularizacaoPronta(v, j)).toBe(ok));
  it.each([
    [1, 100, null, false],
    [null, 100, 1, false],
    [1, 0, 1, false],
    [1, 100, 1, true],
  ])("devolução %j %j %j", (c, v, k, ok) => expect(devolucaoPronta(c, v, k)).toBe(ok));
  it("pesquisa de vencidos por nome sem caixa ou por NIF", () => {
    const e = [{ nome: "Maria Kiala", nif: "004567890LA042" }, { nome: "João Neto", nif: "5417038461" }];
    expect(filtrarVencidos(e, "KIALA").map((x) => x.nome)).toEqual(["Maria Kiala"]);
    expect(filtrarVencidos(e, "54170").map((x) => x.nome)).toEqual(["João Neto"]);
    expect(filtrarVencidos(e, " ")).toHaveLength(2);
  });
});
