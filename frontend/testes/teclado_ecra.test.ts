import { describe, expect, it } from "vitest";
import { teclaNoCodigo } from "../src/ecras/pos/extras";

describe("teclado no ecrã do POS", () => {
  it.each([
    ["", "3", "3"],
    ["3", "*", "3*"],
    ["ARROZ", "Espaço", "ARROZ "],
    ["ARROZ", "⌫", "ARRO"],
    ["", "⌫", ""],
    ["3*560", "Limpar", ""],
    ["PÃ", "Ç", "PÃÇ"],
  ])("%j + %s → %j", (antes, tecla, depois) => expect(teclaNoCodigo(antes, tecla)).toBe(depois));
});
