// @vitest-environment happy-dom
// The palette's Enter does what was typed, however the searches answer: an
// answer to an earlier text never lands over a later one, an earlier text's
// results never stand in for the text typed now, and the actions that match
// it stand above what the searches find. Each search's answer is held here
// and let go in the order a case asks.
import { render } from "preact";
import { act } from "preact/test-utils";
import { beforeEach, expect, it, vi } from "vitest";
import { esperarQue, usarRaiz } from "./raiz";

type Pendente = { metodo: string; q: string; responder: (v: unknown) => void };
const pendentes: Pendente[] = [];
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn((metodo: string, params: any) => new Promise((responder) => pendentes.push({ metodo, q: params?.q ?? params?.texto, responder }))),
}));
const { default: Paleta } = await import("../src/shell/Paleta");
const { local, navegar } = await import("../src/shell/navegacao");
const { setSessao } = await import("../src/estado/sessao");
const { limparConsultas } = await import("../src/estado/consultas");

const ARROZ = [{ id: 7, descricao: "Arroz Tio Lucas 1kg", referencia: "ARZ1", stock: 3, preco1_iva: 114_000 }];
const raiz = usarRaiz();
const campo = () => raiz().querySelector<HTMLInputElement>(".paleta input")!;
const itens = () => [...raiz().querySelectorAll(".paleta-lista button strong")].map((e) => e.textContent);
const escrever = (t: string) => act(() => {
  campo().value = t;
  campo().dispatchEvent(new Event("input", { bubbles: true }));
});
const enter = () => act(() => {
  campo().dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
});
/** The searches of `q` once asked (after the typing's pause). */
const pedidosDe = async (q: string) => {
  await esperarQue(() => pendentes.filter((p) => p.q === q).length >= 2);
  return pendentes.filter((p) => p.q === q);
};
/** Answers every search of `q`: its articles, nothing else. */
const responder = (pedidos: Pendente[], artigos: unknown[]) =>
  act(() => pedidos.forEach((p) => p.responder(p.metodo === "artigos.listar" ? artigos : [])));

beforeEach(async () => {
  pendentes.length = 0;
  limparConsultas();
  navegar("/");
  setSessao({ id: 1, login: "caixa", nivel: 1, permissoes: [] });
  await act(() => render(<Paleta fechar={() => {}} favoritos={[]} recentes={[]} accao={() => {}} />, raiz()));
});

it("as respostas da pesquisa do texto escrito aparecem, abaixo das acções que lhe correspondem", async () => {
  await escrever("Arroz");
  await responder(await pedidosDe("Arroz"), ARROZ);
  await esperarQue(() => itens().includes("Arroz Tio Lucas 1kg"));
  await escrever("pos");
  await responder(await pedidosDe("pos"), ARROZ);
  await esperarQue(() => itens().includes("Arroz Tio Lucas 1kg"));
  expect(itens().indexOf("Abrir o POS")).toBeLessThan(itens().indexOf("Arroz Tio Lucas 1kg"));
});

// How the answers to the earlier text ("arroz", which lists an article) and to the till's name come
// before Enter: [case, answers the earlier text before the till's name is typed, order of the answers after].
const CASOS: [string, boolean, ("antiga" | "nova")[]][] = [
  ["a resposta antiga chega depois da nova", false, ["nova", "antiga"]],
  ["a resposta antiga chega e a nova ainda não", false, ["antiga"]],
  ["os artigos da pesquisa antiga estão na lista e a nova ainda não respondeu", true, []],
  ["os artigos da pesquisa antiga estão na lista e a nova respondeu", true, ["nova"]],
];

it.each(CASOS)("Enter abre o caixa: %s", async (_, antesDeEscrever, ordem) => {
  await escrever("arroz");
  const antigos = await pedidosDe("arroz");
  if (antesDeEscrever) {
    await responder(antigos, ARROZ);
    await esperarQue(() => itens().includes("Arroz Tio Lucas 1kg"));
  }
  await escrever("Abrir o POS");
  const novos = ordem.includes("nova") ? await pedidosDe("Abrir o POS") : [];
  for (const qual of ordem) await responder(qual === "antiga" ? antigos : novos, qual === "antiga" ? ARROZ : []);
  // The answers let go have had their turn to be drawn.
  await act(() => new Promise((r) => setTimeout(r, 0)));
  expect(itens()).not.toContain("Arroz Tio Lucas 1kg");
  expect(itens()[0]).toBe("Abrir o POS");
  await enter();
  expect(local.value.caminho).toBe("/pos");
});
