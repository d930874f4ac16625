// @vitest-environment happy-dom
// The menu's "Relatório Síntese (mês a mês)", "Relatórios e Mapas de Imposto"
// and "SAF-T de Inventários" reach the reports screen already open as a new
// query: the synthesis is asked for and left, the inventory dialog opens,
// and once closed the same entry opens it again.
import { render } from "preact";
import { expect, it, vi } from "vitest";
import { usarRaiz } from "./raiz";

const pedidos: { metodo: string; params: any }[] = [];
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string, params: any) => {
    pedidos.push({ metodo, params });
    if (metodo === "relatorios.vendas") return [];
    if (metodo === "relatorios.sintese") return { ano: 2026, anos: [2026], meses: [], total: {}, total_anterior: {} };
    return null;
  }),
}));
const { default: Relatorios } = await import("../src/ecras/relatorios/Relatorios");
const { local } = await import("../src/shell/navegacao");
const { setSessao } = await import("../src/estado/sessao");

const raiz = usarRaiz();
const esperar = async (f: () => boolean) => {
  for (let i = 0; i < 200 && !f(); i++) await new Promise((r) => setTimeout(r, 10));
  expect(f()).toBe(true);
};
const dialogo = () => raiz().querySelector("[role=dialog]")?.getAttribute("aria-label");

it("com o ecrã aberto, as entradas do menu mudam a vista e abrem o inventário", async () => {
  setSessao({ id: 1, login: "admin", permissoes: ["relatorios.ver", "sistema.saft"] });
  render(<Relatorios consulta="" />, raiz());
  await esperar(() => pedidos.some((p) => p.metodo === "relatorios.vendas"));
  expect(pedidos.some((p) => p.metodo === "relatorios.sintese")).toBe(false);

  render(<Relatorios consulta="agrupar=sintese" />, raiz());
  await esperar(() => pedidos.some((p) => p.metodo === "relatorios.sintese"));
  // "Relatórios e Mapas de Imposto" (the bare address) goes back to the first view.
  const vista = () => raiz().querySelector("[aria-pressed=true]")?.textContent;
  const sintese = vista();
  render(<Relatorios consulta="" />, raiz());
  await esperar(() => vista() !== sintese);
  render(<Relatorios consulta="agrupar=sintese" />, raiz());
  await esperar(() => vista() === sintese);

  render(<Relatorios consulta="saft=inventario" />, raiz());
  await esperar(() => dialogo() === "SAF-T de inventários");
  raiz().querySelector<HTMLButtonElement>("[role=dialog] button.fechar")!.click();
  await esperar(() => dialogo() === undefined);
  // The closed dialog left the address: the entry is a new query again.
  expect(local.value.consulta).toBe("");
  render(<Relatorios consulta="" />, raiz());
  render(<Relatorios consulta="saft=inventario" />, raiz());
  await esperar(() => dialogo() === "SAF-T de inventários");
});
