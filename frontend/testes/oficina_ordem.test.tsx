// @vitest-environment happy-dom
// A service order, and a vehicle, ask before closing with what is not saved:
// Escape over an edited line or field shows the question and keeps the
// dialog; one only opened closes at once.
import { render } from "preact";
import { act } from "preact/test-utils";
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
const { DialogoViatura } = await import("../src/ecras/oficina/DialogoViatura");

const raiz = usarRaiz();
const esperar = async (f: () => boolean) => {
  for (let i = 0; i < 200 && !f(); i++) await new Promise((r) => setTimeout(r, 10));
  expect(f()).toBe(true);
};
const escape = () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));

// A row of oficina.viaturas.
const viatura = { id: 2, entidade_id: 3, cliente: "Cliente Bom", cliente_nif: null, matricula: "LD-12-34-AB", marca: "Toyota", modelo: "Hilux",
  cor: null, ano: 2019, chassi: null, motor: null, combustivel: "Gasóleo", categoria: null, km: 120500, observacoes: null, ativo: 1 };
const dialogos: [string, (fechar: () => void) => any, string, string][] = [
  ["ordem (uma linha)", (fechar) => <DialogoOrdem id={5} fechar={fechar} reabrir={() => {}} />, "input[aria-label=Quantidade]", "2"],
  ["viatura (a matrícula)", (fechar) => <DialogoViatura viatura={viatura} fechar={fechar} />, "#viatura-matricula", "LD-99-99-ZZ"],
];

it.each(dialogos.flatMap(([nome, ...resto]) => [[`${nome}: aberta sem mudanças fecha`, ...resto, false], [`${nome}: alterada pergunta`, ...resto, true]] as const))(
  "%s", async (_n, abrir, seletor, novo, mudar) => {
    let fechada = false;
    // The dialog's keys are listened for once it has been drawn: the render's effects run before it goes on.
    await act(() => render(abrir(() => (fechada = true)), raiz()));
    await esperar(() => !!raiz().querySelector(seletor));
    if (mudar) {
      const campo = raiz().querySelector<HTMLInputElement>(seletor)!;
      campo.value = novo;
      campo.dispatchEvent(new Event("input", { bubbles: true }));
      await new Promise((r) => setTimeout(r, 0));
    }
    escape();
    await new Promise((r) => setTimeout(r, 20));
    expect(fechada).toBe(!mudar);
    expect(raiz().textContent!.includes("Há alterações por guardar. Sair sem as guardar?")).toBe(mudar);
  });
