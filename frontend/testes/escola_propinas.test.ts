// The school screen's rules: cell marks and tooltips, month labels, the
// enrolment's first month, a new year's defaults and the typed discount.
import { describe, expect, it } from "vitest";
import { anoPadrao, lerDesconto, marcaDaCelula, mesesEntre, primeiroMesPadrao, rotuloMes } from "../src/ecras/escola/propinas_regras";

const m = (c: number) => `${c / 100} Kz`;

describe("células da grelha de propinas", () => {
  it.each([
    [{ mes: "2026-09", estado: "PAGA", numero_doc: "FT A/1", total: 500000 }, "✓", "Set 26: Paga — FT A/1 (5000 Kz)"],
    [{ mes: "2026-10", estado: "PARCIAL", numero_doc: "FT A/2", pendente: 20000, total: 500000 }, "½", "Out 26: Paga em parte — FT A/2 (falta 200 Kz)"],
    [{ mes: "2026-11", estado: "DIVIDA", numero_doc: "FT A/3", pendente: 500000 }, "!", "Nov 26: Em dívida — FT A/3 (falta 5000 Kz)"],
    [{ mes: "2026-12", estado: "ANULADA", numero_doc: "FT A/4" }, "×", "Dez 26: Factura anulada — FT A/4"],
    [{ mes: "2027-01", estado: "POR_FACTURAR", total: 500000 }, "•", "Jan 27: Por facturar (5000 Kz)"],
    [{ mes: "2027-02", estado: "FUTURO" }, "·", "Fev 27: Ainda não"],
    [{ mes: "2027-03", estado: "FORA" }, "—", "Mar 27: Fora da matrícula"],
    [{ mes: "2027-04", estado: "BOLSA" }, "B", "Abr 27: Bolsa integral"],
  ])("%j", (c, marca, dica) => {
    const r = marcaDaCelula(c, m);
    expect([r.marca, r.dica]).toEqual([marca, dica]);
  });
});

describe("meses do ano lectivo", () => {
  it.each([
    [new Date(2026, 6, 15), "2026-09", "2027-06", "2026-09"], // July, a year from September
    [new Date(2026, 10, 3), "2026-09-01", "2027-06-01", "2026-11"],
    [new Date(2027, 7, 1), "2026-09", "2027-06", "2027-06"],
  ])("hoje %s, ano %s a %s: primeira propina %s", (hoje, i, f, r) => expect(primeiroMesPadrao(hoje, i, f)).toBe(r));
  it("um ano novo vai de Setembro a Junho do ano seguinte", () => {
    expect(anoPadrao(new Date(2026, 2, 1))).toEqual({ designacao: "2026/2027", inicio: "2026-09", fim: "2027-06" });
    expect(mesesEntre("2026-09-01", "2027-06")).toHaveLength(10);
    expect(rotuloMes("2027-01-01")).toBe("Jan 27");
  });
  it.each([["", 0], ["12,5", 12.5], ["100", 100], ["abc", 0]])("desconto %s é %s", (t, n) => expect(lerDesconto(t)).toBe(n));
});
