import { describe, expect, it } from "vitest";
import { respostaEliminar, seccoesFicha, textoLote, textoVazio, totalEmDivida } from "../src/ecras/entidades/ficha";

describe("ficha impressa", () => {
  const base = { id: 7, tipo: "C", nome: "Maria Kiala", nif: "004567890LA042", localidade: "Luanda", pais: "AO" };
  it.each([
    ["sem dados pessoais: a secção sai", base, ["Identificação", "Condições comerciais"]],
    ["com profissão: a secção entra", { ...base, profissao: "Enfermeira" }, ["Identificação", "Dados pessoais", "Condições comerciais"]],
    ["fornecedor: sem condições comerciais", { ...base, tipo: "F", nivel_preco: 2, desconto: 5 }, ["Identificação"]],
    ["só espaços contam como vazio", { ...base, telefone: "  ", email: " " }, ["Identificação", "Condições comerciais"]],
  ])("%s", (_n, e, titulos) => expect(seccoesFicha({ nivel_preco: 1, ...e }).map((s) => s.titulo)).toEqual(titulos));

  it("junta localidade, província e país e escreve a retenção", () => {
    const s = seccoesFicha({ ...base, provincia: "Luanda", retencao: "II", nivel_preco: 2, desconto: 2.5, limite_credito: 150000, data_nascimento: "1990-03-05", sexo: "F" },
      [{ codigo: "II", descricao: "Imposto Industrial", percentagem: 6.5 }]);
    const linhas = Object.fromEntries(s.flatMap((x) => x.linhas));
    expect(linhas).toMatchObject({
      Localidade: "Luanda · Luanda · AO", "Nível de preço": "PVP 2", "Desconto habitual": "2,5 %",
      "Retenção na fonte habitual": "Imposto Industrial (6,5 %)", "Data de nascimento": "05/03/1990", Sexo: "Feminino",
    });
    expect(linhas["Limite de crédito"]).toMatch(/^1\u00a0500,00 Kz$/);
  });
});

describe("textos da lista", () => {
  it.each([
    ["C", "activos", "Sem clientes"],
    ["C", "inactivos", "Sem clientes desactivados"],
    ["F", "todos", "Sem fornecedores"],
  ] as const)("%s %s", (tipo, filtro, t) => expect(textoVazio(tipo, filtro)).toBe(t));
  it("lote", () => {
    expect(textoLote(2, "desactivar")).toBe("2 ficha(s) desactivada(s).");
    expect(textoLote(1, "activar")).toBe("1 ficha(s) reactivada(s).");
  });
  it("total em dívida só soma saldos positivos", () => expect(totalEmDivida([{ saldo: 500 }, { saldo: -200 }, { saldo: null }, { saldo: 100 }])).toBe(600));
  it.each([
    [{ eliminado: true }, "Ficha eliminada.", undefined],
    [{ eliminado: false, documentos: 3 }, "A ficha ficou desactivada", "Tem 3 documento(s): sai das listas e da escolha nos documentos. Pode reactivá-la em «Inactivos»."],
    [{ eliminado: false, documentos: 0 }, "A ficha ficou desactivada", "Tem movimentos ligados: sai das listas e da escolha nos documentos. Pode reactivá-la em «Inactivos»."],
  ])("eliminar %j", (r, texto, descricao) => expect(respostaEliminar(r)).toEqual(descricao ? { texto, descricao } : { texto }));
});
