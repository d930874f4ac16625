// @vitest-environment happy-dom
// The palette's highlight stays on the item the user sees highlighted: answers
// that arrive after the typing (the assistant's answer goes on top of the list)
// do not move it, and Enter opens that item; new typing starts again at the top.
import { render } from "preact";
import { act } from "preact/test-utils";
import { expect, it, vi } from "vitest";
import { esperarQue, usarRaiz } from "./raiz";

let responder: (r: unknown) => void = () => {};
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn((metodo: string) =>
    metodo === "inteligencia.perguntar" ? new Promise((r) => (responder = r)) : Promise.resolve([])),
}));
const { default: Paleta } = await import("../src/shell/Paleta");
const { local } = await import("../src/shell/navegacao");
const { setSessao } = await import("../src/estado/sessao");

const raiz = usarRaiz();
const campo = () => raiz().querySelector<HTMLInputElement>(".paleta input")!;
const destaque = () => raiz().querySelector(".paleta-lista button.destaque strong")?.textContent;
const itens = () => [...raiz().querySelectorAll(".paleta-lista button strong")].map((e) => e.textContent);
const escrever = (t: string) => act(() => {
  campo().value = t;
  campo().dispatchEvent(new Event("input", { bubbles: true }));
});
const tecla = (key: string) => act(() => {
  campo().dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
});

it("a resposta que chega depois não tira o destaque ao ecrã escrito, e Enter abre esse ecrã", async () => {
  setSessao({ id: 1, login: "admin", nivel: 3, permissoes: ["relatorios.ver"] });
  const fechar = vi.fn();
  await act(() => render(<Paleta fechar={fechar} favoritos={[]} recentes={[]} accao={() => {}} />, raiz()));

  await escrever("Contas a Receber");
  expect(destaque()).toBe("Contas a Receber");
  await esperarQue(() => responder.length > 0 && itens().length > 0);
  await act(() => responder({ entendi: "Quem me deve mais?", resposta: ["…"], ligacao: "/avisos" }));
  await esperarQue(() => itens()[0] === "Quem me deve mais?");
  expect(destaque()).toBe("Contas a Receber");

  await tecla("Enter");
  expect(fechar).toHaveBeenCalled();
  expect(local.value.caminho).toBe("/contas/receber");
});

it("as setas escolhem o item e o texto escrito de novo volta ao primeiro", async () => {
  setSessao({ id: 1, login: "admin", nivel: 3, permissoes: ["relatorios.ver", "tesouraria.pagamento", "tesouraria.fluxo"] });
  await act(() => render(<Paleta fechar={() => {}} favoritos={[]} recentes={[]} accao={() => {}} />, raiz()));
  await escrever("Contas");
  const lista = itens();
  expect(lista.length).toBeGreaterThan(2);
  expect(destaque()).toBe(lista[0]);
  await tecla("ArrowDown");
  expect(destaque()).toBe(lista[1]);
  await tecla("ArrowUp");
  await tecla("ArrowUp");
  expect(destaque()).toBe(lista[lista.length - 1]);
  await escrever("Contas a P");
  expect(destaque()).toBe(itens()[0]);
});
