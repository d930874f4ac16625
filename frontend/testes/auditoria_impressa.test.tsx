// @vitest-environment happy-dom
// The printed audit log opens with the company's header (name, NIF, address),
// as every printed report does.
import { render } from "preact";
import { expect, it, vi } from "vitest";
import { usarRaiz } from "./raiz";

vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string) => {
    // As the dispatcher answers each call of the tab.
    if (metodo === "auditoria.verificar")
      return { integra: true, total: 1, conferidas: 1, pendentes: 0, quebras: 0, primeiro: "2026-03-01 10:00:00", ultimo: "2026-03-01 10:00:00", problema: null, verificado_em: "2026-03-01T10:00:05" };
    if (metodo === "auditoria.opcoes") return { acoes: ["CRIAR"], fichas: [{ entidade: "entidades", nome: "Entidade" }], limite: 5000 };
    if (metodo === "auditoria.listar")
      return [{ id: 1, data_hora: "2026-03-01 10:00:00", acao: "CRIAR", detalhe: "Entidade «Cliente Bom» (n.º 2)", entidade: "entidades", entidade_nome: "Entidade",
        registo_id: "2", antes: null, depois: { nome: "Cliente Bom" }, origem: "local", utilizador_id: 1, utilizador: "Administrador", posto: "Caixa 1" }];
    if (metodo === "utilizadores.listar") return [];
    if (metodo === "empresa.obter")
      return { nome: "Loja Teste, Lda", nif: "5417038461", endereco: "Rua 1", localidade: "Luanda", provincia: "Luanda", telefone: "923000000", email: "loja@exemplo.ao", logo: null };
    return null;
  }),
}));
const { default: AbaAuditoria } = await import("../src/ecras/utilizadores/AbaAuditoria");
const { setSessao } = await import("../src/estado/sessao");

const raiz = usarRaiz();
const esperar = async (f: () => boolean) => {
  for (let i = 0; i < 200 && !f(); i++) await new Promise((r) => setTimeout(r, 10));
  expect(f()).toBe(true);
};

it("o registo de auditoria impresso tem o cabeçalho da empresa", async () => {
  window.print = () => {};
  setSessao({ id: 1, login: "admin", permissoes: ["sistema.auditoria"] });
  render(<AbaAuditoria consulta={new URLSearchParams("")} />, raiz());
  await esperar(() => raiz().textContent!.includes("Cliente Bom"));
  [...raiz().querySelectorAll("button")].find((b) => b.textContent === "Imprimir")!.click();
  await esperar(() => !!document.querySelector("#print-area table"));
  const folha = document.querySelector("#print-area")!.textContent!;
  expect(folha).toContain("Loja Teste, Lda");
  expect(folha).toContain("NIF: 5417038461");
  expect(folha).toContain("REGISTO DE AUDITORIA");
});
