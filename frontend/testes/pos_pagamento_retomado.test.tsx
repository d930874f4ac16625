// @vitest-environment happy-dom
// A till page that ends while a sale is being paid (its process ended, a
// reload) comes back with the sale and its payment as they were keyed: the
// payment dialog opens again with the amount typed, and its Enter issues the
// sale with its own key. A payment dialog closed by the cashier leaves nothing
// to open again. The page tells the desktop window it is ready for keys only
// once the sale and its payment are back with the focus in the payment, and
// what was typed into the code field before that is not left under it.
import { render } from "preact";
import { act } from "preact/test-utils";
import { expect, it, vi } from "vitest";
import { tecla } from "./leitura";
import { esperarQue, usarRaiz } from "./raiz";

const EAN = "5601234567894";
const ARROZ = { id: 7, referencia: "ARZ1", descricao: "Arroz 1kg", taxa_pct: 14, preco1: 100_000, pvp1: 114_000 };
const pedidos: { metodo: string; params: any }[] = [];
// The articles of the sales taken up wait for this while it is set.
let porIdsRetido: Promise<void> | null = null;
const servidor = vi.fn(async (metodo: string, params: any) => {
  pedidos.push({ metodo, params });
  if (metodo === "artigos.porIds") await porIdsRetido;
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
const { esquecerPronta, Montado } = await import("../src/shell/pronta");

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

/** A new till with the rice read into its sale. */
async function venderArroz() {
  localStorage.clear();
  setSessao({ id: 1, nome: "Ana", login: "ana", nivel: 1, permissoes: [] });
  await abrirPos();
  for (const k of EAN) await tecla(k);
  await tecla("Enter");
  await esperarQue(() => raiz().querySelectorAll(".pos-linha").length === 1);
}

/** F12 and `valor` typed as cash, kept by the till; then what the page keeps, as it stands. */
async function pagar(valor: string, antes?: string) {
  await tecla("F12");
  await esperarQue(() => activo()?.id === "pag-NU");
  if (antes) expect(activo()!.value).toBe(antes);
  await escrever(valor);
  await esperarQue(() => pagamentoGuardado()?.campos.NU === valor);
  return Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)!]));
}

it("o pagamento a meio volta com a venda quando a página volta a abrir, e o Enter emite a venda com a sua chave", async () => {
  await venderArroz();

  // Paid, then given up: nothing is kept to open again.
  await pagar("500");
  await act(() => [...document.querySelectorAll<HTMLButtonElement>(".camada button")].find((b) => b.textContent === "Cancelar")!.click());
  await esperarQue(() => activo()?.id === "pos-codigo");
  expect(pagamentoGuardado()).toBeNull();

  // Paid again, and the page ends (what it kept stays as it stood; no screen closes anything).
  const guardado = await pagar("2000", "1140,00");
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

it("a página só diz à janela que está pronta com a venda e o pagamento de volta, o foco no pagamento e o código vazio", async () => {
  await venderArroz();
  const guardado = await pagar("2000");
  await act(() => render(null, raiz()));

  // A new load of the page in the window: keys reach the code field while the sale is still being taken up.
  esquecerPronta();
  const prontas: { foco?: string; valor?: string; codigo?: string }[] = [];
  window.mercalo = {
    invocar: vi.fn(async (cmd: string) => {
      if (cmd === "pagina.pronta")
        prontas.push({ foco: activo()?.id, valor: activo()?.value, codigo: document.querySelector<HTMLInputElement>("#pos-codigo")?.value });
      return null;
    }),
    enviarBytes: vi.fn(),
  };
  let soltar = () => {};
  const pedidosAntes = pedidos.filter((p) => p.metodo === "artigos.porIds").length;
  porIdsRetido = new Promise((r) => (soltar = r));
  try {
    for (const [k, v] of Object.entries(guardado)) localStorage.setItem(k, v);
    await act(() => render(<><Pos /><Montado /></>, raiz()));
    await esperarQue(() => pedidos.filter((p) => p.metodo === "artigos.porIds").length > pedidosAntes && activo()?.id === "pos-codigo");
    await tecla("5");
    await tecla("5");
    await act(() => new Promise((r) => setTimeout(r, 100)));
    expect(prontas).toEqual([]);
    soltar();
    await esperarQue(() => prontas.length > 0);
    expect(prontas).toEqual([{ foco: "pag-NU", valor: "2000", codigo: "" }]);
    expect(raiz().querySelectorAll(".pos-linha").length).toBe(1);
    // Paid and closed, the code field is still empty.
    await tecla("Enter");
    await esperarQue(() => pagamentoGuardado() === null && activo()?.id === "pos-codigo");
    expect(activo()!.value).toBe("");
    expect(prontas.length).toBe(1);
  } finally {
    porIdsRetido = null;
    delete window.mercalo;
  }
});
