import { describe, expect, it } from "vitest";
import { RAMOS, atributosDe, linhaExtra, ramoDe, resumoDoArtigo } from "../src/util/ramos";

describe("ramos de negócio", () => {
  it("treze ramos; desconhecido conta como comércio", () => {
    expect(RAMOS).toHaveLength(13);
    expect(ramoDe("nada").id).toBe("comercio");
    expect(ramoDe("farmacia").novoArtigo).toEqual({ controla_lote: true });
  });
  it("atributos de texto JSON, de objecto e inválidos", () => {
    expect(atributosDe({ atributos: '{"dci":"Paracetamol"}' })).toEqual({ dci: "Paracetamol" });
    expect(atributosDe({ atributos: "[1]" })).toEqual({});
    expect(atributosDe({ atributos: "{x" })).toEqual({});
  });
  it("resumo sem vazios nem sim/não; linha extra", () => {
    const farmacia = ramoDe("farmacia");
    expect(resumoDoArtigo(farmacia, { atributos: { dci: "Paracetamol", dosagem: "500 mg", receita: true } })).toBe("Paracetamol · 500 mg");
    expect(resumoDoArtigo(farmacia, { atributos: { dci: "", dosagem: "1 g" } })).toBe("1 g");
    expect(linhaExtra("ABC", 1)).toBe("S/N ABC · Garantia 1 mês");
    expect(linhaExtra(null, 24)).toBe("Garantia 24 meses");
    expect(linhaExtra("", 0)).toBe("");
  });
});
