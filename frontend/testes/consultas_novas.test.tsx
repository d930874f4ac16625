// @vitest-environment happy-dom
// A screen that takes a query follows a new query while it is open (a menu
// entry or a link reaching it): the stock situation, the treasury tab, the
// current accounts' view, the documents' type and the receipt's customer.
import { render } from "preact";
import { act } from "preact/test-utils";
import { beforeEach, expect, it, vi } from "vitest";
import { esperarQue, usarRaiz } from "./raiz";
import { respostaReal } from "./respostas";

const pedidos: { metodo: string; params: any }[] = [];
const tipo = (codigo: string, descricao: string) => ({
  codigo, descricao, grupo: "VENDAS", classe: "VENDA", stock: 0, credito: 0, conta_corrente: 0, assinado: 1, pago_no_acto: 0, externo: 0, validade_dias: 0, repetir_linhas: 1,
});
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string, params: any) => {
    pedidos.push({ metodo, params });
    if (metodo === "tabelas")
      return { tipos_documento: [tipo("FT", "Factura"), tipo("NC", "Nota de Crédito")], armazens: [{ id: 1, nome: "Loja" }], armazem_id: 1,
        modos_pagamento: [{ codigo: "NU", descricao: "Numerário" }] };
    if (metodo === "documentos.listar") return respostaReal("documentos.listar.resumo");
    if (metodo === "documentos.auxiliares") return { retencoes: [] };
    if (metodo === "tesouraria.contas" || metodo === "relatorios.stock" || metodo === "contas.creditos") return [];
    if (metodo === "tesouraria.fluxo") return { saldo_inicial: 0, movimentos: [] };
    if (metodo === "contas.pendentes") return { entidades: [], documentos: [] };
    if (metodo === "entidades.obter") return { id: params.id, nome: `Cliente ${params.id}` };
    return null;
  }),
}));

const { setSessao } = await import("../src/estado/sessao");
const { limparConsultas } = await import("../src/estado/consultas");
const { default: Stock } = await import("../src/ecras/relatorios/Stock");
const { default: Tesouraria } = await import("../src/ecras/tesouraria/Tesouraria");
const { default: Contas } = await import("../src/ecras/contas/Contas");
const { default: Documentos } = await import("../src/ecras/documentos/Documentos");
const { default: Recibo } = await import("../src/ecras/documentos/Recibo");

const raiz = usarRaiz();
beforeEach(() => {
  pedidos.length = 0;
  limparConsultas();
  setSessao({ id: 1, login: "u", permissoes: ["relatorios.ver", "tesouraria.fluxo", "tesouraria.recibo"] });
});
const texto = (sel: string) => () => raiz().querySelector(sel)?.textContent ?? null;
const premido = (grupo: string) => texto(`[aria-label="${grupo}"] [aria-pressed="true"]`);

it.each([
  { ecra: "Relatórios de Stock", Ecra: Stock, antes: "situacao=existencias", depois: "situacao=precos", lido: premido("Situação"), valor: ["Existências", "Lista de preços"] },
  { ecra: "Fluxo de Caixa", Ecra: Tesouraria, antes: "", depois: "aba=mensal", lido: texto('[role="tab"][aria-selected="true"]'), valor: ["Fluxo de Caixa", "Resumo Mensal"] },
  { ecra: "Contas a Receber", Ecra: (p: any) => <Contas {...p} params={{ tipo: "receber" }} />, antes: "", depois: "vista=documentos", lido: premido("Vista"),
    valor: ["Por entidade", "Documentos pendentes"] },
  { ecra: "Documentos Emitidos", Ecra: Documentos, antes: "grupo=VENDAS&tipo=FT", depois: "grupo=VENDAS&tipo=NC",
    lido: () => raiz().querySelector<HTMLSelectElement>('select[aria-label="Tipo"]')?.value ?? null, valor: ["FT", "NC"] },
  { ecra: "Recibo de Cliente", Ecra: Recibo, antes: "entidade=5", depois: "entidade=6",
    lido: () => raiz().querySelector<HTMLInputElement>(".seletor input")?.placeholder ?? null, valor: ["Cliente 5", "Cliente 6"] },
])("$ecra aberto segue a consulta nova", async ({ Ecra, antes, depois, lido, valor }) => {
  await act(() => render(<Ecra consulta={antes} />, raiz()));
  await esperarQue(() => !!lido()?.includes(valor[0]));
  await act(() => render(<Ecra consulta={depois} />, raiz()));
  await esperarQue(() => !!lido()?.includes(valor[1]));
});
