// The workshop's rules: an order's age and stopped mark, where a card may be dropped, typed numbers.
import { describe, expect, it } from "vitest";
import { idadeDaOrdem, numeroOuNada, podeLargar } from "../src/ecras/oficina/ordens_regras";

const hoje = new Date(2026, 2, 10, 9);

describe("idade da ordem", () => {
  it.each([
    ["2026-03-10 08:00:00", "ABERTA", "hoje", false],
    ["2026-03-09", "ABERTA", "há 1 dia", false],
    ["2026-03-03T17:00:00", "ABERTA", "há 7 dias", false],
    ["2026-03-02", "ABERTA", "há 8 dias", true],
    ["2026-03-02", "EM_CURSO", "há 8 dias", true],
    ["2026-03-02", "CONCLUIDA", "há 8 dias", false],
    ["2026-02-01", "FACTURADA", "há 37 dias", false],
  ])("entrada %s, %s: %s (parada %s)", (entrada, estado, texto, parada) => {
    expect(idadeDaOrdem(entrada, estado, hoje)).toEqual({ texto, parada });
  });
});

describe("largar um cartão", () => {
  it.each([
    ["ABERTA", "EM_CURSO", true],
    ["ABERTA", "CANCELADA", true],
    ["CONCLUIDA", "ABERTA", true],
    ["ABERTA", "ABERTA", false],
    ["CONCLUIDA", "FACTURADA", false],
    ["FACTURADA", "ABERTA", false],
  ])("de %s para %s: %s", (de, para, pode) => expect(podeLargar(de, para)).toBe(pode));
  it.each([["", undefined], [" 12 500 ", 12500], ["1,5", 1.5], ["x", undefined]])("número %j: %s", (t, n) => expect(numeroOuNada(t)).toBe(n));
});
