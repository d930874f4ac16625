// @vitest-environment happy-dom
// The network tab of the desktop window set up as a client workstation, with
// the back-end's own answers (tests/dados/rede, written by the C++ test of the
// remote calls): it asks which of the server's workstations this computer is,
// warns when another till already uses it, and sends the choice.
import { readFileSync } from "node:fs";
import { render } from "preact";
import { act } from "preact/test-utils";
import { beforeEach, expect, it, vi } from "vitest";
import { esperarQue, usarRaiz } from "./raiz";

const respostas = JSON.parse(readFileSync(`${process.cwd()}/../tests/dados/rede/postos_do_servidor.json`, "utf8"));
const pedidos: { metodo: string; params: any }[] = [];

vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  comoJanela: () => true,
  chamar: vi.fn(async (metodo: string, params: any) => {
    pedidos.push({ metodo, params });
    if (metodo === "rede.estado") return respostas["rede.estado"];
    if (metodo === "rede.postosServidor") return respostas["setup.postos"];
    if (metodo === "rede.guardar") return { aviso: null, estado: respostas["rede.estado"] };
    if (metodo === "internet.estado") return null;
    return null;
  }),
}));

const { default: AbaRede } = await import("../src/ecras/configuracoes/Rede");
const { toasts } = await import("../src/ui/toasts");

const raizDoTeste = usarRaiz();
const esperar = esperarQue;
const botao = (raiz: HTMLElement, texto: string) => [...raiz.querySelectorAll("button")].find((b) => b.textContent?.includes(texto))!;
const escrever = async (raiz: HTMLElement, id: string, valor: string) => {
  const campo = raiz.querySelector<HTMLInputElement | HTMLSelectElement>(`#${id}`)!;
  campo.value = valor;
  await act(() => campo.dispatchEvent(new Event(campo.tagName === "SELECT" ? "change" : "input", { bubbles: true })));
};

beforeEach(() => {
  pedidos.length = 0;
  toasts.value = [];
});

it("um posto em rede escolhe o seu posto do servidor, com aviso quando outro caixa já o usa", async () => {
  const raiz = raizDoTeste();
  render(<AbaRede />, raiz);
  await esperar(() => !!botao(raiz, "Posto em rede"));
  await act(() => botao(raiz, "Posto em rede").click());
  await escrever(raiz, "rd-servidor", "192.168.1.10");
  await escrever(raiz, "rd-chave", "ABCDE-FGHJK-MNPQR-STUVW");

  // Saving without a choice is refused before anything is sent.
  await act(() => botao(raiz, "Guardar").click());
  await esperar(() => toasts.value.some((t) => t.texto.startsWith("Escolha qual dos postos do servidor é esta máquina")));
  expect(pedidos.some((p) => p.metodo === "rede.guardar")).toBe(false);

  await act(() => botao(raiz, "Procurar postos do servidor").click());
  await esperar(() => raiz.querySelectorAll("#rd-posto option").length === 3);
  expect(pedidos.find((p) => p.metodo === "rede.postosServidor")!.params)
    .toEqual({ modo: "cliente", porta: 7799, servidor: "192.168.1.10", chave: "ABCDE-FGHJK-MNPQR-STUVW", web: true });
  expect([...raiz.querySelectorAll("#rd-posto option")].map((o) => o.textContent))
    .toEqual(["Escolha o posto…", "1 · Posto#1 (já em uso)", "2 · Caixa 2 (já em uso)"]);

  await escrever(raiz, "rd-posto", "1");
  expect(raiz.querySelector("[role=alert]")?.textContent).toBe(
    "O posto «Posto#1» já é usado por: o próprio servidor. Dois caixas no mesmo posto vendem para o mesmo caixa e a mesma série: " +
      "escolha outro posto, ou crie um novo no servidor, em Configurações → Postos e impressão.",
  );
  await escrever(raiz, "rd-posto", "2");
  expect(raiz.querySelector("[role=alert]")?.textContent).toContain("«Caixa 2» já é usado por: Programa Mercalo em 192.168.1.20.");

  await act(() => botao(raiz, "Guardar").click());
  await esperar(() => pedidos.some((p) => p.metodo === "rede.guardar"));
  expect(pedidos.find((p) => p.metodo === "rede.guardar")!.params).toMatchObject({ modo: "cliente", servidor: "192.168.1.10", posto_id: 2 });
});
