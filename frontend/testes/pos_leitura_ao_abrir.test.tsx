// @vitest-environment happy-dom
// A code read as the till opens, before the cash's state has come: when the
// cash turns out closed, its opening dialog waits until the reading is over.
// The reader's keys go where the focus is, as a keyboard's do; its Enter reads
// the code into the sale instead of opening the cash with the fundo shown.
import { render } from "preact";
import { act } from "preact/test-utils";
import { describe, expect, it, vi } from "vitest";
import { tecla } from "./leitura";
import { esperarQue, usarRaiz } from "./raiz";

const EAN = "5601234567894";
const pedidos: { metodo: string; params: any }[] = [];
let respostaDoCaixa: (estado: unknown) => void = () => {};
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string, params: any) => {
    pedidos.push({ metodo, params });
    if (metodo === "caixa.estado") return new Promise((r) => (respostaDoCaixa = r));
    if (metodo === "tabelas") return { posto_id: 1, posto: { descricao: "Posto 1", opcoes: {} }, familias: [] };
    if (metodo === "artigos.listar") return [];
    if (metodo === "artigos.codigo")
      return params.codigo === EAN ? { id: 7, referencia: "ARZ1", descricao: "Arroz 1kg", taxa_pct: 14, preco1: 100_000 } : null;
    return null;
  }),
}));

const { setSessao } = await import("../src/estado/sessao");
const { default: Pos } = await import("../src/ecras/pos/Pos");

const raiz = usarRaiz();
const campo = () => document.querySelector<HTMLInputElement>("#pos-codigo")!;
const lidos = () => pedidos.filter((p) => p.metodo === "artigos.codigo").map((p) => p.params.codigo);

/** The till opened by a cashier, its code field focused, the cash's state asked and not answered yet. */
async function abrirPos() {
  pedidos.length = 0;
  localStorage.clear();
  setSessao({ id: 1, nome: "Ana", login: "ana", nivel: 1, permissoes: [] });
  await act(() => render(<Pos />, raiz()));
  await esperarQue(() => document.activeElement === campo() && pedidos.some((p) => p.metodo === "caixa.estado"));
}

/** No session open: the cash is closed; the answer taken by the screen (its renders and effects) before the next key. */
async function responderCaixaFechado() {
  respostaDoCaixa(null);
  await act(() => new Promise((r) => setTimeout(r, 0)));
}

describe("leitura no POS antes de se saber o estado do caixa", () => {
  it.each([
    { quando: "entre os algarismos e o Enter", antes: 13 },
    { quando: "a meio dos algarismos", antes: 6 },
  ])("o caixa fechado responde $quando: o código é lido e só depois abre a abertura do caixa", async ({ antes }) => {
    await abrirPos();

    for (const k of EAN.slice(0, antes)) await tecla(k);
    await responderCaixaFechado();
    for (const k of EAN.slice(antes)) await tecla(k);
    await tecla("Enter");

    await esperarQue(() => raiz().querySelectorAll(".pos-linha").length === 1);
    expect(lidos()).toEqual([EAN]);
    expect(campo().value).toBe("");
    // Then the cash is opened as always, its fundo untouched by the reading.
    await esperarQue(() => document.activeElement?.id === "pos-fundo");
    expect((document.activeElement as HTMLInputElement).value).toBe("0,00");
    expect(pedidos.some((p) => p.metodo === "caixa.abrir")).toBe(false);
  });

  it("um código desconhecido lido antes da resposta: o seu diálogo fica até ser fechado, depois abre a abertura", async () => {
    await abrirPos();

    for (const k of "5609990000011") await tecla(k);
    await responderCaixaFechado();
    await tecla("Enter");
    await esperarQue(() => !!document.querySelector(".camada") && !document.querySelector("#pos-fundo"));
    expect(lidos()).toEqual(["5609990000011"]);
    await act(() => [...document.querySelectorAll<HTMLButtonElement>(".camada button")].find((b) => b.textContent === "Fechar")!.click());
    await esperarQue(() => document.activeElement?.id === "pos-fundo");
  });
});
