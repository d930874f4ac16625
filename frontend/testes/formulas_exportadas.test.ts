// Texts that a spreadsheet would run as formulas stay text in both exports.
import { describe, expect, it } from "vitest";
import { csvBanco } from "../src/ecras/rh/salarios";
import { csv } from "../src/util/csv";
import { folhaXml } from "../src/util/xlsx";

describe("texto que parece fórmula", () => {
  it.each([
    ["=", "=HYPERLINK(\"http://x\";\"Ver\")", "\"'=HYPERLINK(\"\"http://x\"\";\"\"Ver\"\")\""],
    ["+", "+244 923 000 000", "'+244 923 000 000"],
    ["-", "-2+3+cmd|' /C calc'!A0", "'-2+3+cmd|' /C calc'!A0"],
    ["@", "@SUM(A1:A2)", "'@SUM(A1:A2)"],
    ["tab", "\t=1+2", "'\t=1+2"],
    ["número negativo", "-12,50", "-12,50"],
    ["número com sinal", "+3", "+3"],
    ["texto comum", "Ana = Rui", "Ana = Rui"],
  ])("%s: CSV %j", (_n, texto, esperado) => {
    expect(csv([[texto]])).toBe(esperado);
    // The spreadsheet writer keeps the text as it is, in an inline string cell, never a formula.
    const xml = folhaXml({ linhas: [[texto]] });
    expect(xml).toContain('t="inlineStr"');
    expect(xml).not.toContain("<f>");
  });

  it("the bank file of the payroll keeps a name that starts with = as text", () => {
    const linha = { nome: "=1+1", nif: "@x", banco: "-BAI", iban: "+AO06", liquido: 100 };
    expect(csvBanco([linha] as never)).toBe("Nome;NIF;Banco;IBAN;Valor\r\n'=1+1;'@x;'-BAI;'+AO06;1,00\r\n");
  });

  it("numbers are written as they are", () => {
    expect(csv([[-5, 0, 2.5]])).toBe("-5;0;2.5");
  });
});
