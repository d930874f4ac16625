// @vitest-environment happy-dom
// The article list's scanner, typed as a reader does (gaps under 70 ms, then
// Enter): an unknown code opens a new record with it for whoever may create
// articles and only warns the others; the same keys typed by hand are no
// reading. And the record: a double click on "Guardar" sends one save, and a
// refused save keeps the dialog with what was typed.
import { render } from "preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const pedidos: { metodo: string; params: any }[] = [];
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string, params: any) => {
    pedidos.push({ metodo, params });
    if (metodo === "tabelas") return { familias: [], unidades: [{ id: 1, descricao: "Unidade", abreviatura: "UN" }], taxas: [{ id: 1, percentagem: 14, descricao: "IVA 14%" }], ramo: "comercio" };
    if (metodo === "artigos.guardar") {
      await new Promise((r) => setTimeout(r, 50));
      throw new Error("A referência R1 já existe.");
    }
    if (metodo === "artigos.listar") return [{ id: 7, referencia: "ARZ1", descricao: "Arroz", ativo: 1, tipo: "P", stock: 2, qtd_minima: 0, controla_stock: 1 }];
    return null;
  }),
}));

const { default: Artigos } = await import("../src/ecras/catalogo/Artigos");
const { FichaArtigo } = await import("../src/ecras/catalogo/FichaArtigo");
const { ramoDe } = await import("../src/util/ramos");
const { setSessao } = await import("../src/estado/sessao");
const { toasts } = await import("../src/ui/toasts");

const esperar = async (f: () => boolean) => {
  for (let i = 0; i < 300 && !f(); i++) await new Promise((r) => setTimeout(r, 10));
  expect(f()).toBe(true);
};
const pausa = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Types the code key by key, `intervalo` ms apart on the events' clock (a loaded machine does not stretch it), then Enter. */
async function teclar(codigo: string, intervalo: number) {
  const t0 = performance.now();
  [...codigo, "Enter"].forEach((key, i) => {
    const e = new KeyboardEvent("keydown", { key, bubbles: true });
    Object.defineProperty(e, "timeStamp", { value: t0 + i * intervalo });
    window.dispatchEvent(e);
  });
}

let raiz: HTMLElement;
beforeEach(() => {
  pedidos.length = 0;
  toasts.value = [];
  raiz = document.createElement("div");
  document.body.appendChild(raiz);
});
afterEach(() => {
  render(null, raiz);
  raiz.remove();
});

describe("leitor na lista de artigos", () => {
  const lidos = () => pedidos.filter((p) => p.metodo === "artigos.codigo").map((p) => p.params.codigo);

  it.each([
    { quem: "pode criar", permissoes: ["artigos.criar", "artigos.editar"], aviso: "Nenhum artigo tem o código 5609990000011: ficha nova com ele.", ficha: true },
    { quem: "não pode criar", permissoes: ["artigos.editar"], aviso: "Nenhum artigo com o código 5609990000011.", ficha: false },
  ])("código desconhecido, quem $quem", async ({ permissoes, aviso, ficha }) => {
    setSessao({ id: 1, nome: "Ana", permissoes });
    render(<Artigos />, raiz);
    await esperar(() => raiz.textContent!.includes("Arroz"));
    await pausa(100); // the reader is armed by an effect, after the first paint
    await teclar("5609990000011", 20);
    await esperar(() => toasts.value.some((t) => t.texto === aviso));
    expect(lidos()).toEqual(["5609990000011"]);
    const dialogo = document.querySelector("[role=dialog]");
    expect(!!dialogo).toBe(ficha);
    if (ficha) expect((document.querySelector("#fa-codigo") as HTMLInputElement).value).toBe("5609990000011");
  });

  it("teclas à mão (mais de 70 ms entre elas) não são uma leitura", async () => {
    setSessao({ id: 1, nome: "Ana", permissoes: ["artigos.criar", "artigos.editar"] });
    render(<Artigos />, raiz);
    await esperar(() => raiz.textContent!.includes("Arroz"));
    await pausa(100); // the reader is armed by an effect, after the first paint
    await teclar("56099900", 90);
    await pausa(300);
    expect(lidos()).toEqual([]);
  });
});

describe("ficha do artigo", () => {

  it("duplo clique grava uma vez; a recusa deixa o diálogo aberto com os dados", async () => {
    setSessao({ id: 1, nome: "Ana", permissoes: ["artigos.criar", "artigos.editar"] });
    const fechar = vi.fn();
    render(<FichaArtigo abrir={{}} ramo={ramoDe("comercio")} tabelas={{ taxas: [{ id: 1, percentagem: 14 }], unidades: [] }} mudar={() => {}} fechar={fechar} />, raiz);
    const desc = raiz.querySelector("#fa-descricao") as HTMLInputElement;
    desc.value = "Sumo de manga";
    desc.dispatchEvent(new Event("input", { bubbles: true }));
    await pausa(20);
    const guardar = [...raiz.querySelectorAll("button")].find((b) => b.textContent === "Guardar")!;
    guardar.click();
    guardar.click();
    await esperar(() => toasts.value.some((t) => t.texto === "A referência R1 já existe."));
    expect(pedidos.filter((p) => p.metodo === "artigos.guardar")).toHaveLength(1);
    expect(fechar).not.toHaveBeenCalled();
    expect((raiz.querySelector("#fa-descricao") as HTMLInputElement).value).toBe("Sumo de manga");
  });
});
