// @vitest-environment happy-dom
// After "Emitir recibo" the form behind the receipt's viewer shows what the
// customer still owes: the settled invoice is no longer in "Saldo em dívida".
import { render } from "preact";
import { act } from "preact/test-utils";
import { expect, it, vi } from "vitest";
import { esperarQue, usarRaiz } from "./raiz";

const pedidos: { metodo: string; params: any }[] = [];
let emitido = false;
const factura = { id: 1, numero_doc: "FT A/1", tipo_desc: "Factura", data_emissao: "2026-01-02", data_vencimento: "2026-02-01", total: 100_000, valor_pendente: 100_000 };
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string, params: any) => {
    pedidos.push({ metodo, params });
    if (metodo === "tabelas") return { modos_pagamento: [{ codigo: "NU", descricao: "Numerário" }] };
    if (metodo === "documentos.auxiliares") return { retencoes: [] };
    if (metodo === "entidades.obter") return { id: params.id, nome: "Maria Kiala" };
    if (metodo === "contas.pendentes") return { documentos: emitido ? [] : [factura] };
    if (metodo === "contas.creditos") return [];
    if (metodo === "documentos.emitir") {
      emitido = true;
      return { documento: { id: 9, numero_doc: "RC A/1" } };
    }
    return null;
  }),
}));
vi.mock("../src/ecras/documentos/Visualizador", () => ({ default: () => <div role="dialog" aria-label="RC A/1" /> }));

const { setSessao } = await import("../src/estado/sessao");
const { default: Recibo } = await import("../src/ecras/documentos/Recibo");

const raiz = usarRaiz();
const emDivida = () =>
  [...raiz().querySelectorAll("p")].find((p) => p.textContent?.startsWith("Saldo em dívida"))?.querySelector("strong")?.textContent?.replace(/\s/g, " ");
const botao = (texto: string) => [...raiz().querySelectorAll("button")].find((b) => b.textContent === texto)!;

it("depois de emitir o recibo, o saldo em dívida do formulário é o que fica por pagar", async () => {
  setSessao({ id: 1, login: "u", permissoes: ["tesouraria.recibo"] });
  await act(() => render(<Recibo consulta="entidade=5" />, raiz()));
  await esperarQue(() => emDivida() === "1 000,00 Kz");
  await act(() => botao("Tudo").click());
  await esperarQue(() => !botao("Emitir recibo").disabled);
  await act(() => botao("Emitir recibo").click());
  await esperarQue(() => !!raiz().querySelector('[role="dialog"][aria-label="RC A/1"]'));
  await esperarQue(() => emDivida() === "0,00 Kz");
  expect(pedidos.filter((p) => p.metodo === "documentos.emitir")).toHaveLength(1);
});
