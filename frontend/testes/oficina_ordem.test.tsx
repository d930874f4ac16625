// @vitest-environment happy-dom
// A service order asks before closing with what is not saved: Escape over an
// edited line shows the question and keeps the order; an order only opened
// closes at once.
import { render } from "preact";
import { expect, it, vi } from "vitest";
import { usarRaiz } from "./raiz";

vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string) => {
    // As oficina.ordem answers: the order's row with its vehicle, customer and lines.
    if (metodo === "oficina.ordem")
      return {
        id: 5, numero: "OS 2026/5", data_entrada: "2026-03-10 09:00:00", viatura_id: 2, entidade_id: 3, km_entrada: 120500, km_saida: null,
        referencia: null, avaria: "Travões a chiar", diagnostico: null, tecnico: "Zé", estado: "EM_CURSO", data_conclusao: null,
        documento_id: null, observacoes: null, utilizador_id: 1, matricula: "LD-12-34-AB", marca: "Toyota", modelo: "Hilux", cor: null,
        chassi: null, ano: null, combustivel: null, categoria: null, cliente: "Cliente Bom", cliente_nif: null, cliente_morada: null,
        cliente_localidade: null, documento: null, utilizador: "Administrador",
        linhas: [{ id: 8, ordem_id: 5, artigo_id: 4, descricao: "Pastilhas de travão", quantidade: 1.0, mecanico: null, referencia: "PT1", artigo_tipo: "P" }],
      };
    if (metodo === "oficina.viaturas") return [];
    if (metodo === "oficina.sugestoes") return { tecnicos: [] };
    return null;
  }),
}));
const { DialogoOrdem } = await import("../src/ecras/oficina/DialogoOrdem");

const raiz = usarRaiz();
const esperar = async (f: () => boolean) => {
  for (let i = 0; i < 200 && !f(); i++) await new Promise((r) => setTimeout(r, 10));
  expect(f()).toBe(true);
};
const escape = () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));

it.each([
  ["aberta sem mudanças fecha", false],
  ["com uma linha alterada pergunta", true],
])("ordem %s", async (_n, mudar) => {
  let fechada = false;
  render(<DialogoOrdem id={5} fechar={() => (fechada = true)} reabrir={() => {}} />, raiz());
  await esperar(() => !!raiz().querySelector<HTMLInputElement>("input[aria-label=Quantidade]"));
  if (mudar) {
    const q = raiz().querySelector<HTMLInputElement>("input[aria-label=Quantidade]")!;
    q.value = "2";
    q.dispatchEvent(new Event("input", { bubbles: true }));
    await new Promise((r) => setTimeout(r, 0));
  }
  escape();
  await new Promise((r) => setTimeout(r, 20));
  expect(fechada).toBe(!mudar);
  expect(raiz().textContent!.includes("Há alterações por guardar. Sair sem as guardar?")).toBe(mudar);
});
