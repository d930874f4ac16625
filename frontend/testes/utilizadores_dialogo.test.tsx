// @vitest-environment happy-dom
// The user dialog over the real `utilizadores.listar` answer, where
// `permissoes_proprias` says whether the user has its own permissions and
// `permissoes` holds the ones in force: a user with its own opens with them
// ticked and saves them unchanged; ticking the box on another starts from its
// profile's.
import { render } from "preact";
import { act } from "preact/test-utils";
import { beforeEach, expect, it, vi } from "vitest";
import { usarRaiz } from "./raiz";
import { respostaReal } from "./respostas";

const pedidos: { metodo: string; params: any }[] = [];
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string, params: any) => {
    pedidos.push({ metodo, params });
    if (metodo === "utilizadores.guardar") return { id: params.id };
    return null;
  }),
}));

const { default: DialogoUtilizador } = await import("../src/ecras/utilizadores/DialogoUtilizador");
const utilizadores = respostaReal<any[]>("utilizadores.listar");
const perfis = respostaReal<any[]>("perfis.listar");
const rosa = utilizadores.find((u) => u.login === "rosa");
const paulo = utilizadores.find((u) => u.login === "paulo");
const caixa = perfis.find((p) => p.codigo === "CAIXA");

const raizDoTeste = usarRaiz();
beforeEach(() => { pedidos.length = 0; });
const esperar = async (f: () => boolean) => {
  for (let i = 0; i < 200 && !f(); i++) await act(() => new Promise((r) => setTimeout(r, 10)));
  expect(f()).toBe(true);
};
const marcadas = (raiz: HTMLElement) =>
  [...raiz.querySelectorAll<HTMLInputElement>(".grelha-permissoes label:not(.grupo-permissoes) input")].filter((c) => c.checked).length;
const caixaProprias = () =>
  [...document.querySelectorAll<HTMLLabelElement>("label")].find((l) => l.textContent?.includes("Permissões próprias deste utilizador"))!.querySelector("input")!;
const guardar = async () => {
  await act(() => { [...document.querySelectorAll("button")].find((b) => b.textContent?.trim() === "Guardar")!.click(); });
  await esperar(() => pedidos.some((p) => p.metodo === "utilizadores.guardar"));
  return pedidos.find((p) => p.metodo === "utilizadores.guardar")!.params;
};

it("editar um utilizador com permissões próprias abre-as marcadas e guarda-as sem mudança", async () => {
  const raiz = raizDoTeste();
  await act(() => render(<DialogoUtilizador utilizador={rosa} perfis={perfis} fechar={() => {}} guardado={() => {}} />, raiz));
  expect(document.querySelector('[role="dialog"]')?.getAttribute("aria-label")).toBe("Editar Rosa Balcão");
  expect(caixaProprias().checked).toBe(true);
  expect(marcadas(raiz)).toBe(rosa.permissoes.length);
  expect((await guardar()).permissoes).toEqual(rosa.permissoes);
});

it("marcar as permissões próprias noutro utilizador começa pelas do perfil", async () => {
  const raiz = raizDoTeste();
  await act(() => render(<DialogoUtilizador utilizador={paulo} perfis={perfis} fechar={() => {}} guardado={() => {}} />, raiz));
  expect(caixaProprias().checked).toBe(false);
  await act(() => { caixaProprias().click(); });
  expect(caixaProprias().checked).toBe(true);
  expect(marcadas(raiz)).toBe(caixa.permissoes.length);
  expect((await guardar()).permissoes).toEqual(caixa.permissoes);
});
