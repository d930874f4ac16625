import { describe, expect, it } from "vitest";
import {
  AVISO_DIGITO,
  avisoDigito,
  botaoVariantes,
  contagemVariantes,
  lerPercentagem,
  margem,
  precoAjustado,
  pvpDaMargem,
  pvpInicial,
  registoClonado,
  registoNovo,
  seloPromocao,
  textoCodigoUsado,
  textoEliminado,
  textoMargem,
  textoVariantes,
  valoresDoEixo,
} from "../src/ecras/catalogo/artigo";

describe("preços e margens da ficha", () => {
  it.each([
    // preco (s/ IVA), pvp gravado, taxa, PVP mostrado
    [100000, 114000, 14, 114000],
    [100000, null, 14, 114000],
    // the rate changed since the pvp was stored: the gross comes from the net price
    [100000, 105000, 14, 114000],
    [87719, 100000, 14, 100000],
    [5000, 5000, 0, 5000],
  ])("preço %i com pvp %s a %i%% abre com %i", (preco, pvp, taxa, esperado) =>
    expect(pvpInicial(preco, pvp, taxa)).toBe(esperado));

  it("margem sobre o custo, com duas casas; sem custo não há margem", () => {
    expect(textoMargem(125000, 100000)).toBe("25,00");
    expect(textoMargem(90000, 100000)).toBe("\u221210,00");
    expect(margem(10000, 0)).toBeNull();
    expect(textoMargem(10000, 0)).toBe("");
  });

  it.each([
    ["25", 100000, 14, 142500],
    ["12,5", 1000, 0, 1125],
    ["", 1000, 14, null],
    ["abc", 1000, 14, null],
    ["10", 0, 14, null],
  ])("margem %s sobre custo %i a %i%% dá o PVP %s", (texto, custo, taxa, esperado) =>
    expect(pvpDaMargem(custo, texto, taxa)).toBe(esperado));

  it.each([
    ["5601234567892", null],
    ["5601234567893", AVISO_DIGITO],
    ["036000291452", null],
    ["036000291453", AVISO_DIGITO],
    ["96385074", null],
    ["12345", null],
    ["ABC-1", null],
  ])("código %s", (codigo, aviso) => expect(avisoDigito(codigo)).toBe(aviso));

  it.each([
    [0, null, null, null],
    [10, "2026-07-01", null, "Começa a 01/07/2026"],
    [10, null, "2026-05-31", "Terminada"],
    [12.5, "2026-06-01", "2026-06-30", "Em promoção \u221212,5%"],
  ])("promoção de %s%% de %s a %s", (d, ini, fim, esperado) =>
    expect(seloPromocao(d, ini, fim, "2026-06-15")).toBe(esperado));
});

describe("ajuste de preços em lote", () => {
  it.each([
    ["10", 10],
    ["-5", -5],
    ["2,5", 2.5],
    ["1000", 1000],
    ["-99,9", -99.9],
    ["-100", null],
    ["-150", null],
    ["0", null],
    ["1000,01", null],
    ["", null],
    ["abc", null],
    ["Infinity", null],
  ])("percentagem %s", (texto, esperado) => expect(lerPercentagem(texto)).toBe(esperado));

  it.each([
    [123400, 10, 0, 135740],
    [123400, 10, 50, 135000],
    [123400, 10, 1, 135700],
    [123400, 10, 500, 150000],
    // halves go up: 1 375,00 Kz to 50 Kz
    [125000, 10, 50, 140000],
    [100, -99.9, 0, 0],
    [100000, -50, 50, 50000],
  ])("PVP %i com %s%% arredondado a %i Kz", (pvp, p, d, esperado) => expect(precoAjustado(pvp, p, d)).toBe(esperado));
});

describe("variantes", () => {
  it("conta as combinações dos eixos com valores", () => {
    expect(contagemVariantes([{ valores: ["S", "M"] }, { valores: ["AZUL", "VERDE", "ROSA"] }])).toBe(6);
    expect(contagemVariantes([{ valores: ["S", "M"] }, { valores: [] }])).toBe(2);
    expect(contagemVariantes([{ valores: [] }])).toBe(0);
  });

  it("junta as sugestões escolhidas e os outros valores escritos", () =>
    expect(valoresDoEixo(["M"], " XL, ,XXL ,")).toEqual(["M", "XL", "XXL"]));
});

describe("textos da ficha", () => {
  it.each([
    [{ referencia: "A1", descricao: "Sumo", ativo: 1 }, "Já está no artigo A1 «Sumo»."],
    [{ referencia: "A1", descricao: "Sumo", ativo: false }, "Já está no artigo A1 «Sumo» (desactivado)."],
  ])("código usado %#", (a, t) => expect(textoCodigoUsado(a)).toBe(t));

  const refs = (n: number) => Array.from({ length: n }, (_, i) => ({ referencia: `C-${i + 1}` }));
  it.each([
    [refs(1), 0, "1 variante criada.", "C-1"],
    [refs(2), 3, "2 variantes criadas (3 já existiam).", "C-1, C-2"],
    [refs(5), 0, "5 variantes criadas.", "C-1, C-2, C-3, C-4\u2026"],
    [[], 4, "0 variantes criadas (4 já existiam).", ""],
  ])("variantes %#", (criados, existentes, titulo, descricao) =>
    expect(textoVariantes(criados, existentes)).toEqual({ titulo, descricao }));

  it("botão das variantes", () => {
    expect(botaoVariantes(1)).toBe("Criar 1 artigo");
    expect(botaoVariantes(6)).toBe("Criar 6 artigos");
  });

  it.each([
    [{ eliminado: true, documentos: 0 }, "Artigo eliminado.", undefined],
    [{ eliminado: false, documentos: 3 }, "O artigo ficou desactivado", "Já tinha 3 documento(s): deixa de aparecer nas vendas e pode reactivá-lo na ficha (estado «Inactivos»)."],
    [{ eliminado: false, documentos: 0 }, "O artigo ficou desactivado", "Já tinha movimentos de stock ou ligações: deixa de aparecer nas vendas e pode reactivá-lo na ficha (estado «Inactivos»)."],
  ])("eliminar %#", (r, titulo, descricao) => expect(textoEliminado(r)).toEqual(descricao ? { titulo, descricao } : { titulo }));
});

describe("ficha nova e clonada", () => {
  const unidades = [{ id: 1, abreviatura: "UN" }, { id: 4, abreviatura: "H" }];
  it.each([
    ["sem perfil", undefined, { tipo: "P", unidade_id: 1, controla_stock: 1, controla_lote: 0 }],
    ["serviço à hora", { tipo: "S", unidade: "H" }, { tipo: "S", unidade_id: 4, controla_stock: 0, controla_lote: 0 }],
    ["restaurante sem stock", { controla_stock: false }, { tipo: "P", unidade_id: 1, controla_stock: 0 }],
    ["farmácia com lotes", { controla_lote: true }, { controla_stock: 1, controla_lote: 1 }],
    ["unidade desconhecida", { unidade: "KG" }, { unidade_id: 1 }],
  ])("%s", (_n, perfil, esperado) => {
    const r = registoNovo(perfil, unidades, "5601234567894");
    expect(r).toMatchObject({ ...esperado, taxa_iva_id: 1, familia_id: 1, ativo: 1, codigo_barras: "5601234567894" });
  });

  it("o clone perde id, referência, código e stock, leva o custo escrito e fica activo", () => {
    const c = registoClonado({ id: 9, referencia: "R9", codigo_barras: "123", stock: 4, descricao: "Sumo", custo: 100, ativo: 0, preco1: 500 }, 250);
    expect(c).toEqual({ referencia: "", codigo_barras: "", descricao: "Sumo (cópia)", custo: 250, ativo: 1, preco1: 500 });
  });
});
