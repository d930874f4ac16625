import { describe, expect, it } from "vitest";
import { fichaDeArtigo } from "./fichas";
import { artigosGuardar, cupaoGuardar, regraGuardar, type FichaArtigo } from "../src/chamadas/catalogo";

const ficha = (extra: Partial<FichaArtigo> = {}): FichaArtigo =>
  fichaDeArtigo({ custo: 1000.4, precos: [87719.4, 0, 0, 0], controla_lote: true, ...extra });

const params = (f: FichaArtigo) => artigosGuardar(f).params as Record<string, any>;

describe("artigos.guardar", () => {
  it("um kit vai sem controlo de stock nem de lotes, com os seus componentes", () => {
    const p = params(ficha({ composto: true, componentes: [{ componente_id: 2, quantidade: 1.5 }] }));
    expect([p.composto, p.controla_stock, p.controla_lote]).toEqual([true, false, false]);
    expect(p.componentes).toEqual([{ componente_id: 2, quantidade: 1.5 }]);
    expect(params(ficha()).componentes).toBeNull();
  });

  it("códigos extra: nunca lidos não vão; limpos vão vazios; os em branco caem", () => {
    expect("codigos" in params(ficha())).toBe(false);
    expect(params(ficha({ codigos: [] })).codigos).toEqual([]);
    expect(params(ficha({ codigos: [{ codigo: " 123 ", descricao: "", quantidade: null }, { codigo: "  " }] })).codigos).toEqual([
      { codigo: "123", descricao: null, quantidade: 1 },
    ]);
  });

  it.each([
    [{}, { promo_desconto: 0, ativo: true, aviso_validade_dias: 30, custo: 1000, preco1: 87719, tipo_inventario: "M", codigo_balanca: "" }],
    [{ promo_desconto: "150", ativo: 0 }, { promo_desconto: 100, ativo: false }],
    [{ promo_desconto: "12,5" }, { promo_desconto: 12.5 }],
    [{ promo_desconto: "abc", aviso_validade_dias: 7 }, { promo_desconto: 0, aviso_validade_dias: 7 }],
  ] as [Partial<FichaArtigo>, Record<string, unknown>][])("campos %o", (extra, esperado) =>
    expect(params(ficha(extra))).toMatchObject(esperado));
});

describe("promoções e cupões", () => {
  const base = { descricao: "R", tipo: "LEVE_PAGUE" as const, artigo_id: 4, familia_id: 2, ativo: 1 };
  it.each([
    ["artigo", 4, null],
    ["familia", null, 2],
    ["todos", null, null],
  ] as const)("aplica-se a %s", (aplica, artigo, familia) => {
    const p = regraGuardar({ ...base, aplica }).params as Record<string, unknown>;
    expect([p.artigo_id, p.familia_id, p.ativo]).toEqual([artigo, familia, true]);
  });

  it("o cupão de valor vai em cêntimos inteiros; o de percentagem como está", () => {
    const k = { codigo: " natal10 ", tipo: "VALOR" as const, valor: 50000.4, valor_minimo: 999.6, ativo: true };
    expect(cupaoGuardar(k).params).toMatchObject({ codigo: "NATAL10", valor: 50000, valor_minimo: 1000, utilizacoes_max: null });
    expect(cupaoGuardar({ ...k, tipo: "PCT", valor: 12.5 }).params).toMatchObject({ valor: 12.5 });
  });
});
