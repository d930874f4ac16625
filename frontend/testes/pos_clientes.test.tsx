// @vitest-environment happy-dom
// The till's "Novo cliente" from the keyboard: Enter saves, a NIF that fails
// the check is marked with its hint and nothing is sent.
import { render } from "preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const chamadas: [string, any][] = [];
vi.mock("../src/transporte/chamar", () => ({
  chamar: async (metodo: string, params: any) => {
    chamadas.push([metodo, params]);
    return { id: 42 };
  },
}));
const { NovoCliente } = await import("../src/ecras/pos/clientes");

describe("novo cliente no POS", () => {
  let raiz: HTMLElement;
  beforeEach(() => {
    chamadas.length = 0;
    raiz = document.createElement("div");
    document.body.appendChild(raiz);
  });
  afterEach(() => {
    render(null, raiz);
    raiz.remove();
  });
  const tick = () => new Promise((r) => setTimeout(r, 20));
  const escrever = async (id: string, v: string) => {
    const c = raiz.querySelector<HTMLInputElement>(`#${id}`)!;
    c.value = v;
    c.dispatchEvent(new Event("input", { bubbles: true }));
    await tick();
  };
  const enter = async () => {
    raiz.querySelector("form")!.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true }));
    await tick();
  };

  it("NIF errado marcado com a dica e nada enviado; NIF certo e Enter criam o cliente", async () => {
    let criado: any = null;
    render(<NovoCliente criado={(c) => (criado = c)} fechar={() => {}} />, raiz);
    await escrever("cl-nome", "Maria Kiala");
    await escrever("cl-nif", "12345");
    expect(raiz.querySelector("[role=alert]")?.textContent).toBe("10 algarismos ou n.º do BI (ex.: 001234567LA041)");
    await enter();
    expect(chamadas).toEqual([]);
    expect(document.activeElement?.id).toBe("cl-nif");
    await escrever("cl-nif", "004567890LA042");
    expect(raiz.querySelector("[role=alert]")).toBeNull();
    await enter();
    expect(chamadas).toEqual([["entidades.guardar", { nome: "Maria Kiala", nif: "004567890LA042", telefone: "", endereco: "", tipo: "C" }]]);
    expect(criado).toEqual({ id: 42 });
  });
});
