// @vitest-environment happy-dom
// Long lists with canned answers: the e-invoicing submissions and the
// accounting journal draw 200 rows first, with the line that counts the rest.
import { render } from "preact";
import { expect, it, vi } from "vitest";
import { usarRaiz } from "./raiz";

const envios = Array.from({ length: 500 }, (_, i) => ({
  documento_id: i + 1, numero_doc: `FT A/${i + 1}`, data_emissao: "2026-03-14", entidade_nome: "Cliente", total: 1000, estado: "VALIDO", tentativas: 1,
}));
const lancamentos = Array.from({ length: 1200 }, (_, i) => ({
  data: "2026-03-14", diario: "Vendas", documento: `FT A/${i + 1}`, conta: "31.1", descricao: "Venda", debito: 1000, credito: 0,
}));
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string) => {
    if (metodo === "fe.estado") return { ativo: true, ambiente: "HML", utilizador: "u", senha: true, numero_validacao: "C_1", produto: "M", versao: "1", estabelecimento: "", chave_software: true, chave_contribuinte: true, contagem: [], series_agt: [] };
    if (metodo === "fe.envios") return envios;
    if (metodo === "contabilidade.lancamentos") return { linhas: lancamentos, balancete: [], debito: 1_200_000, credito: 1_200_000, equilibrado: true };
    return null;
  }),
}));
const { default: FacturacaoElectronica } = await import("../src/ecras/fe/FacturacaoElectronica");
const { default: Contabilidade } = await import("../src/ecras/contabilidade/Contabilidade");

const raizDoTeste = usarRaiz();
const esperar = async (f: () => boolean) => {
  for (let i = 0; i < 200 && !f(); i++) await new Promise((r) => setTimeout(r, 10));
  expect(f()).toBe(true);
};

it.each([
  ["the e-invoicing submissions", () => <FacturacaoElectronica />, ".fe-tabela tbody", 500],
  ["the accounting journal", () => <Contabilidade />, ".cartao tbody", 1200],
])("%s: 200 rows drawn, then the line that counts the rest", async (_nome, ecra, corpo, total) => {
  const raiz = raizDoTeste();
  render(ecra(), raiz);
  await esperar(() => !!raiz.querySelector(`${corpo} .tabela-mais`));
  const linhas = raiz.querySelector(corpo)!.querySelectorAll("tr");
  expect(linhas.length).toBe(201);
  expect(linhas[200].textContent).toBe(`A mostrar 200 de ${total}…`);
  expect(linhas[199].textContent).toContain("FT A/200");
});
