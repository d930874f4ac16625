// @vitest-environment happy-dom
// The series list without the series permission offers nothing to change; a
// refused advance keeps every field and says the refusal.
import { render } from "preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const pedidos: { metodo: string; params: any }[] = [];
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string, params: any) => {
    pedidos.push({ metodo, params });
    if (metodo === "series.listar")
      return [{ id: 1, tipo_codigo: "FT", tipo_desc: "Factura", serie: "A2026", ultimo_numero: 3, padrao: 0, manual: 0, ativa: 1, documentos: 0 }];
    if (metodo === "tabelas") return { tipos_documento: [], modos_pagamento: [{ codigo: "NU", descricao: "Numerário" }], postos: [] };
    if (metodo === "entidades.listar") return [{ id: 5, nome: "Maria Kiala", nif: "004567890LA042" }];
    if (metodo === "entidades.obter") return { id: 5, nome: "Maria Kiala", nif: "004567890LA042" };
    if (metodo === "contas.creditos") return [];
    if (metodo === "documentos.emitir") throw new Error("Caixa fechada: abra a caixa antes de receber.");
    return null;
  }),
}));

const { setSessao } = await import("../src/estado/sessao");
const { limparConsultas } = await import("../src/estado/consultas");
const { toasts } = await import("../src/ui/toasts");
const { default: Series } = await import("../src/ecras/documentos/Series");
const { default: Adiantamento } = await import("../src/ecras/documentos/Adiantamento");

const esperar = async (f: () => boolean) => {
  for (let i = 0; i < 300 && !f(); i++) await new Promise((r) => setTimeout(r, 10));
  expect(f()).toBe(true);
};
const botoes = (raiz: HTMLElement) => [...raiz.querySelectorAll("button")].map((b) => b.textContent?.trim());

describe("ecrãs de documentos", () => {
  let raiz: HTMLElement;
  beforeEach(() => {
    pedidos.length = 0;
    toasts.value = [];
    limparConsultas();
    raiz = document.createElement("div");
    document.body.appendChild(raiz);
  });
  afterEach(() => {
    render(null, raiz);
    raiz.remove();
  });

  it.each([
    [["sistema.series"], true],
    [[], false],
  ])("séries com as permissões %j: pode alterar %s", async (permissoes, gere) => {
    setSessao({ id: 1, login: "u", permissoes });
    render(<Series />, raiz);
    await esperar(() => !!raiz.textContent?.includes("A2026"));
    // The row's actions are in its menu.
    raiz.querySelector<HTMLButtonElement>('button[aria-label^="Acções da série"]')?.click();
    if (gere) await esperar(() => !!raiz.querySelector('[role="menu"]'));
    const b = botoes(raiz);
    for (const accao of ["Nova série", "Definir como série por defeito", "Bloquear série", "Eliminar (só séries sem documentos)"]) expect(b.includes(accao), accao).toBe(gere);
    document.dispatchEvent(new MouseEvent("mousedown"));
    (raiz.querySelector("tbody tr") as HTMLElement).click();
    await new Promise((r) => setTimeout(r, 20));
    expect(!!document.querySelector('[role="dialog"]')).toBe(gere);
    document.querySelector<HTMLButtonElement>('[role="dialog"] .fechar')?.click();
  });

  it("um adiantamento recusado guarda os campos e mostra a frase", async () => {
    setSessao({ id: 1, login: "u", permissoes: [] });
    render(<Adiantamento />, raiz);
    const cliente = raiz.querySelector<HTMLInputElement>(".seletor input")!;
    cliente.dispatchEvent(new FocusEvent("focus"));
    await esperar(() => !!raiz.querySelector(".seletor-lista button"));
    raiz.querySelector<HTMLButtonElement>(".seletor-lista button")!.dispatchEvent(new MouseEvent("mousedown"));
    await esperar(() => !!raiz.textContent?.includes("Crédito já disponível"));
    const campos = [...raiz.querySelectorAll<HTMLInputElement>(".cartao input")].filter((i) => !i.closest(".seletor"));
    const [valor, referencia] = [campos[0], campos[1]];
    valor.value = "1500,00";
    valor.dispatchEvent(new Event("input"));
    referencia.value = "Obra 7";
    referencia.dispatchEvent(new Event("input"));
    await new Promise((r) => setTimeout(r, 10));
    const gravar = [...raiz.querySelectorAll("button")].find((b) => b.textContent === "Gravar adiantamento")!;
    expect(gravar.disabled).toBe(false);
    gravar.click();
    await esperar(() => toasts.value.some((t) => t.texto === "Caixa fechada: abra a caixa antes de receber."));
    expect(pedidos.filter((p) => p.metodo === "documentos.emitir")).toHaveLength(1);
    expect(pedidos.find((p) => p.metodo === "documentos.emitir")!.params).toMatchObject({ tipo: "RA", entidade_id: 5, valor: 150_000, referencia: "Obra 7" });
    expect([valor.value, referencia.value]).toEqual(["1500,00", "Obra 7"]);
    expect(gravar.disabled).toBe(false);
  });
});
