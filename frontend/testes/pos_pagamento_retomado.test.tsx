// @vitest-environment happy-dom
// A till page that ends while a sale is being paid (its process ended, a
// reload) comes back with the sale and its payment as they were keyed: the
// payment dialog opens again with the amount typed, and its Enter issues the
// sale with its own key. A payment dialog closed by the cashier leaves nothing
// to open again.
import { render } from "preact";
import { act } from "preact/test-utils";
import { expect, it, vi } from "vitest";
import { tecla } from "./leitura";
import { esperarQue, usarRaiz } from "./raiz";

const EAN = "5601234567894";
const ARROZ = { id: 7, referencia: "ARZ1", descricao: "Arroz 1kg", taxa_pct: 14, preco1: 100_000, pvp1: 114_000 };
const pedidos: { metodo: string; params: any }[] = [];
const servidor = vi.fn(async (metodo: string, params: any) => {
  pedidos.push({ metodo, params });
  if (metodo === "caixa.estado") return { id: 1, vendas: 0 };
  if (metodo === "tabelas")
    return { posto_id: 1, posto: { descricao: "Posto 1", opcoes: { mostrar_opcoes_impressao: false } }, familias: [], modos_pagamento: [{ codigo: "NU", descricao: "Numerário" }] };
  if (metodo === "artigos.listar") return [];
  if (metodo === "artigos.codigo") return params.codigo === EAN ? ARROZ : null;
  if (metodo === "artigos.porIds") return [ARROZ];
  if (metodo === "documentos.emitir") return { documento: { id: 9, numero_doc: "FR 2026/1", total: 114_000, entidade_id: 1 } };
  return null;
});
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: servidor,
  chamarDeNovo: servidor,
}));

const { setSessao } = await import("../src/estado/sessao");
const { default: Pos } = await import("../src/ecras/pos/Pos");
const { chaveCarrinho, chavePagamento } = await import("../src/pos/venda");

const raiz = usarRaiz();
const activo = () => document.activeElement as HTMLInputElement | null;
const pagamentoGuardado = () => JSON.parse(localStorage.getItem(chavePagamento(1)) ?? "null");

const escrever = (texto: string) => act(() => {
  activo()!.value = texto;
  activo()!.dispatchEvent(new Event("input", { bubbles: true }));
});

async function abrirPos() {
  await act(() => render(<Pos />, raiz()));
  await esperarQue(() => activo()?.id === "pos-codigo" || activo()?.id === "pag-NU");
}

it("o pagamento a meio volta com a venda quando a página volta a abrir, e o Enter emite a venda com a sua chave", async () => {
  localStorage.clear();
  setSessao({ id: 1, nome: "Ana", login: "ana", nivel: 1, permissoes: [] });
  await abrirPos();
  for (const k of EAN) await tecla(k);
  await tecla("Enter");
  await esperarQue(() => raiz().querySelectorAll(".pos-linha").length === 1);

  // Paid, then given up: nothing is kept to open again.
  await tecla("F12");
  await esperarQue(() => activo()?.id === "pag-NU");
  await escrever("500");
  await esperarQue(() => pagamentoGuardado()?.campos.NU === "500");
  await act(() => [...document.querySelectorAll<HTMLButtonElement>(".camada button")].find((b) => b.textContent === "Cancelar")!.click());
  await esperarQue(() => activo()?.id === "pos-codigo");
  expect(pagamentoGuardado()).toBeNull();

  // Paid again, and the page ends (what it kept stays as it stood; no screen closes anything).
  await tecla("F12");
  await esperarQue(() => activo()?.id === "pag-NU");
  expect(activo()!.value).toBe("1140,00");
  await escrever("2000");
  await esperarQue(() => pagamentoGuardado()?.campos.NU === "2000");
  const guardado = Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)!]));
  const chave = JSON.parse(guardado[chaveCarrinho(1)]).chave;
  await act(() => render(null, raiz()));
  localStorage.clear();
  for (const [k, v] of Object.entries(guardado)) localStorage.setItem(k, v);

  await abrirPos();
  await esperarQue(() => activo()?.id === "pag-NU" && activo()!.value === "2000");
  expect(raiz().querySelectorAll(".pos-linha").length).toBe(1);
  await tecla("Enter");
  await esperarQue(() => pedidos.some((p) => p.metodo === "documentos.emitir"));
  const emitir = pedidos.find((p) => p.metodo === "documentos.emitir")!.params;
  expect(emitir.idempotencia).toBe(chave);
  expect(emitir.pagamentos).toEqual([{ modo: "NU", valor: 200_000 }]);
  await esperarQue(() => pagamentoGuardado() === null && localStorage.getItem(chaveCarrinho(1)) === null);
});
