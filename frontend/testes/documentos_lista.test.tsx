// @vitest-environment happy-dom
// The list of issued documents: the group tabs "Todos / Vendas / Compras /
// Stock", and a type chosen under one group that does not follow to another;
// the payment phase of an invoice with tax withheld at source.
import { render } from "preact";
import { act } from "preact/test-utils";
import { beforeEach, expect, it, vi } from "vitest";
import { usarRaiz } from "./raiz";
import { respostaReal } from "./respostas";

const pedidos: { metodo: string; params: any }[] = [];
// `tipos_documento` rows as `tabelas` answers them (code, description, group, class…).
const tipo = (codigo: string, descricao: string, grupo: string, classe: string) => ({
  codigo, descricao, grupo, classe, stock: 0, credito: 0, conta_corrente: 0, assinado: 1, pago_no_acto: 0, externo: 0, validade_dias: 0, repetir_linhas: 1,
});
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string, params: any) => {
    pedidos.push({ metodo, params });
    if (metodo === "tabelas")
      return { tipos_documento: [tipo("FT", "Factura", "VENDAS", "VENDA"), tipo("NC", "Nota de Crédito", "VENDAS", "VENDA"),
        tipo("FC", "V/Factura", "COMPRAS", "COMPRA"), tipo("VNC", "V/Nota de Crédito", "COMPRAS", "COMPRA"), tipo("TS", "Transferência de Stock", "STOCK", "STOCK")] };
    if (metodo === "documentos.listar") return respostaReal("documentos.listar.resumo");
    return null;
  }),
}));

const { setSessao } = await import("../src/estado/sessao");
const { limparConsultas } = await import("../src/estado/consultas");
const { default: Documentos } = await import("../src/ecras/documentos/Documentos");
const { fasePagamento } = await import("../src/ecras/documentos/Visualizador");

const raizDoTeste = usarRaiz();
beforeEach(() => {
  pedidos.length = 0;
  limparConsultas();
  setSessao({ id: 1, login: "u", permissoes: [] });
});
const esperar = async (f: () => boolean) => {
  for (let i = 0; i < 200 && !f(); i++) await act(() => new Promise((r) => setTimeout(r, 10)));
  expect(f()).toBe(true);
};
const ultimaLista = () => pedidos.filter((p) => p.metodo === "documentos.listar").at(-1)?.params;

it("os separadores de grupo levam ao grupo e o tipo escolhido não passa a outro grupo", async () => {
  const raiz = raizDoTeste();
  await act(() => render(<Documentos consulta="grupo=VENDAS" />, raiz));
  const abas = () => [...raiz.querySelectorAll<HTMLButtonElement>('[role="tab"]')];
  expect(abas().map((a) => a.textContent)).toEqual(["Todos", "Vendas", "Compras", "Stock"]);
  expect(abas().find((a) => a.getAttribute("aria-selected") === "true")?.textContent).toBe("Vendas");
  const tipoSel = () => raiz.querySelector<HTMLSelectElement>('select[aria-label="Tipo"]')!;
  await esperar(() => tipoSel().options.length === 3);
  tipoSel().value = "NC";
  await act(() => { tipoSel().dispatchEvent(new Event("change", { bubbles: true })); });
  await esperar(() => ultimaLista()?.tipo === "NC" && ultimaLista()?.grupo === "VENDAS");

  await act(() => { abas().find((a) => a.textContent === "Compras")!.click(); });
  expect(location.hash).toBe("#/documentos?grupo=COMPRAS");
  await act(() => render(<Documentos consulta="grupo=COMPRAS" />, raiz));
  await esperar(() => ultimaLista()?.grupo === "COMPRAS");
  expect(ultimaLista().tipo).toBeNull();
  expect(tipoSel().value).toBe("");
  expect([...tipoSel().options].map((o) => o.value)).toEqual(["", "FC", "VNC"]);
  expect(pedidos.filter((p) => p.metodo === "documentos.listar" && p.params.grupo === "COMPRAS" && p.params.tipo)).toEqual([]);
});

it.each([
  // An FT of 1 000,00 Kz with 65,00 Kz withheld: the customer owes 935,00 Kz.
  { caso: "retida, nada pago", total: 100_000, total_retencao: 6_500, valor_pendente: 93_500, fase: 0 },
  { caso: "retida, paga em parte", total: 100_000, total_retencao: 6_500, valor_pendente: 40_000, fase: 1 },
  { caso: "retida, paga", total: 100_000, total_retencao: 6_500, valor_pendente: 0, fase: 2 },
  { caso: "sem retenção, 400,00 por pagar", total: 100_000, total_retencao: 0, valor_pendente: 40_000, fase: 1 },
  { caso: "sem retenção, nada pago", total: 100_000, total_retencao: 0, valor_pendente: 100_000, fase: 0 },
])("fase de pagamento de uma factura $caso", ({ fase, ...d }) => expect(fasePagamento(d)).toBe(fase));
