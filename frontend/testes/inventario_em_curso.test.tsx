// @vitest-environment happy-dom
// The inventory of a shop whose articles come in several pages (made from the
// dispatcher's real answer): the first page is drawn at once while the others
// come; a scan of an article whose page has not come yet is counted when it
// comes (or said to be out of the list once every page has come), never lost;
// saving and the count sheet wait for the whole list, the sheet built a slice
// at a time.
import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { contarDesenhos } from "./desenhos";
import { ler } from "./leitura";
import { esperarQue, usarRaiz } from "./raiz";
import { respostaReal } from "./respostas";
import { construidaEmFatias, premirEVer, progressos } from "./ver_fatias";

const modelo = respostaReal<any[]>("artigos.listar").find((a) => a.referencia === "ARZ1");
const pad = (i: number) => String(i).padStart(4, "0");
// Pages of 500 (the screen's are of 5 000): three pages, the last one short.
const PAGINA = vi.hoisted(() => 500);
const ARTIGOS = Array.from({ length: 1200 }, (_, i) => ({
  ...modelo, id: i + 1, referencia: `R${pad(i + 1)}`, descricao: `Artigo ${pad(i + 1)}`, codigo_barras: `56000000${pad(i + 1)}`,
}));
const SERVICO = { ...modelo, id: 9001, tipo: "S", referencia: "SRV", descricao: "Montagem", codigo_barras: "5609999999999" };

// Each look at whether an article is counted (its `ativo`), by article.
const vistos = new Map<number, number>();
for (const a of ARTIGOS) {
  const { ativo } = a;
  Object.defineProperty(a, "ativo", { enumerable: true, get: () => (vistos.set(a.id, (vistos.get(a.id) ?? 0) + 1), ativo) });
}

// The server; the pages after the first may be held back to look at the screen
// while they are on their way, and let through all at once or one at a time.
const pedidos: { metodo: string; params: any }[] = [];
let retidas = false;
const portas: (() => void)[] = [];
const reterSeguintes = () => void (retidas = true);
const soltar = () => {
  retidas = false;
  portas.splice(0).forEach((abrir) => abrir());
};
vi.mock("../src/chamadas/paginas", async (original) => ({ ...(await original<typeof import("../src/chamadas/paginas")>()), PAGINA_INVENTARIO: PAGINA }));
// Each drawing of a button's progress is looked at (ver_fatias).
vi.mock("../src/impressao/em_fatias", async (original) => {
  const real = await original<typeof import("../src/impressao/em_fatias")>();
  return { ...real, rotuloProgresso: (await import("./ver_fatias")).vigiarRotulos(real.rotuloProgresso) };
});
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string, params: any) => {
    pedidos.push({ metodo, params });
    const inicio = Number(params?.inicio) || 0;
    if (metodo === "tabelas") return { familias: [], unidades: [], armazens: [{ id: 1, nome: "Armazém 1" }], armazem_id: 1, ramo: "comercio" };
    if (metodo === "artigos.listar") {
      if (inicio > 0 && retidas) await new Promise<void>((r) => portas.push(r));
      return ARTIGOS.slice(inicio, inicio + params.limite);
    }
    if (metodo === "artigos.codigo") return [...ARTIGOS, SERVICO].find((a) => a.codigo_barras === params.codigo) ?? null;
    return null;
  }),
}));

const { setSessao } = await import("../src/estado/sessao");
const { limparConsultas } = await import("../src/estado/consultas");
const { toasts } = await import("../src/ui/toasts");
const { SOSSEGO_MS } = await import("../src/util/sossego");
const { default: Inventario } = await import("../src/ecras/catalogo/Inventario");

const raizDoTeste = usarRaiz();
let impressas: string[] = [];
beforeEach(() => {
  soltar();
  pedidos.length = 0;
  vistos.clear();
  impressas = [];
  toasts.value = [];
  limparConsultas();
  setSessao({ id: 1, login: "gestor", permissoes: ["stock.inventario"] });
  // The print dialog, replaced by a look at the page it prints; the browser tells the page it prints.
  vi.stubGlobal("print", () => {
    dispatchEvent(new Event("beforeprint"));
    impressas = [...document.querySelectorAll("#print-area tbody tr")].map((tr) => (tr as HTMLTableRowElement).cells[0].textContent ?? "");
  });
});
afterEach(() => {
  soltar();
  vi.unstubAllGlobals();
  document.getElementById("print-area")?.remove();
});

const contado = (id: number) => raizDoTeste().querySelector<HTMLInputElement>(`#inv-${id} input`);
const estado = () => raizDoTeste().querySelector('[role="status"]')?.textContent ?? "";
const mais = () => raizDoTeste().querySelector(".tabela-mais")?.textContent;
const cartoes = () => [...raizDoTeste().querySelectorAll(".cartao-numero")].map((c) => c.textContent);
const botao = (texto: RegExp) => [...raizDoTeste().querySelectorAll("button")].find((b) => texto.test(b.textContent?.trim() ?? ""))!;

/** Lets the next page held back come, and waits for the screen to say it came. */
async function soltarUma(lidos: number) {
  await esperarQue(() => portas.length > 0);
  portas.shift()!();
  await esperarQue(() => estado().startsWith(`A carregar… ${lidos} artigos lidos`) || (lidos === ARTIGOS.length && estado() === ""));
}

/** The screen with its first page drawn and the rest held back. */
async function abrirComOResto() {
  reterSeguintes();
  await act(() => render(<Inventario />, raizDoTeste()));
  await esperarQue(() => !!contado(1));
  await act(() => new Promise((r) => setTimeout(r, 50))); // the reader is armed by an effect, after the first paint
}

it("draws the first page while the rest comes, says how much has come, and saves only once the list is whole", async () => {
  await abrirComOResto();
  expect(pedidos.filter((p) => p.metodo === "artigos.listar").map((p) => p.params.inicio)).toEqual([0, 500]);
  expect(estado()).toBe("A carregar… 500 artigos lidos");
  expect(raizDoTeste().querySelector(".cartao-numero strong")?.textContent).toBe("500…");
  const campo = contado(3)!;
  campo.value = "4";
  await act(() => { campo.dispatchEvent(new Event("input", { bubbles: true })); });
  expect(botao(/^Gravar inventário$/).disabled).toBe(true);
  soltar();
  await esperarQue(() => mais() === "A mostrar 200 de 1200…");
  expect(pedidos.filter((p) => p.metodo === "artigos.listar").map((p) => p.params.inicio)).toEqual([0, 500, 1000]);
  expect(estado()).toBe("");
  expect(raizDoTeste().querySelector(".cartao-numero strong")?.textContent).toBe("1200");
  expect(botao(/^Gravar inventário$/).disabled).toBe(false);
  expect(contado(3)!.value).toBe("4");
});

it("each page is worked on alone as it comes, and counts typed meanwhile keep their values and figures", async () => {
  await abrirComOResto();
  const escrever = async (id: number, texto: string) => {
    const campo = contado(id)!;
    campo.value = texto;
    await act(() => { campo.dispatchEvent(new Event("input", { bubbles: true })); });
  };
  await escrever(3, "4");
  const desenhos = contarDesenhos("Linha");
  await soltarUma(1000);
  // The page joins the list below: no row on view is drawn again.
  expect(desenhos.quantos()).toBe(0);
  expect(contado(3)!.value).toBe("4");
  expect(cartoes().slice(0, 2)).toEqual(["Artigos na lista1000…", "Contados11 com diferença"]);
  await escrever(5, "2");
  await soltarUma(ARTIGOS.length);
  expect([contado(3)!.value, contado(5)!.value]).toEqual(["4", "2"]);
  expect(cartoes().slice(0, 2)).toEqual(["Artigos na lista1200", "Contados22 com diferença"]);
  // Each article was looked at once, when its page came: no page's arrival goes over the rows read before it.
  expect(vistos.size).toBe(ARTIGOS.length);
  expect(new Set(vistos.values())).toEqual(new Set([1]));
});

it("the next page is asked only once the keys stop: a reader's burst or a word typed is not cut by a page coming", async () => {
  await abrirComOResto();
  const inicios = () => pedidos.filter((p) => p.metodo === "artigos.listar").map((p) => p.params.inicio);
  const tecla = () => act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "7" })));
  await tecla();
  soltar();
  // A key comes before the keyboard is quiet each time: the page after the second waits.
  for (let i = 0; i < 4; i++) {
    await act(() => new Promise((r) => setTimeout(r, SOSSEGO_MS / 3)));
    expect(inicios()).toEqual([0, 500]);
    await tecla();
  }
  expect(estado()).toBe("A carregar… 1000 artigos lidos");
  await esperarQue(() => estado() === "");
  expect(inicios()).toEqual([0, 500, 1000]);
});

it("a scan while the rest comes: counted at once when its row is there, when its page comes otherwise; one out of the list is said so once it is whole", async () => {
  await abrirComOResto();
  await ler("560000000010");
  await esperarQue(() => contado(10)?.value === "1");
  await ler("560000001100");
  await ler("560000001100");
  await ler("5609999999999");
  await esperarQue(() => estado() === "A carregar… 500 artigos lidos · 3 leituras à espera da sua linha");
  expect(contado(1100)).toBeNull();
  expect(toasts.value).toEqual([]);
  soltar();
  // Both scans counted, its row drawn above the others with the cursor in its count.
  await esperarQue(() => contado(1100)?.value === "2" && document.activeElement === contado(1100));
  expect([...raizDoTeste().querySelectorAll("tbody tr[id]")].slice(0, 2).map((tr) => tr.id)).toEqual(["inv-1100", "inv-1"]);
  await esperarQue(() => toasts.value.length === 1);
  expect(toasts.value[0]).toMatchObject({ tipo: "erro", texto: "Montagem não está na lista (outra família, pesquisa ou sem controlo de stock)." });
  expect(contado(10)!.value).toBe("1");
  expect(estado()).toBe("");
});

it("the count sheet asked while the rest comes waits for it, then is built a slice at a time and printed with every article", async () => {
  await abrirComOResto();
  const folha = botao(/^Folha de contagem$/);
  const vistas = await premirEVer(folha, () => folha.textContent === "A preparar… 0 %");
  await act(() => new Promise((r) => setTimeout(r, 50)));
  expect(impressas).toEqual([]);
  soltar();
  await premirEVer(folha, () => impressas.length > 0, vistas, false);
  construidaEmFatias(vistas, ARTIGOS.length);
  expect(progressos(vistas)[0]).toBe(0);
  expect(impressas).toEqual(ARTIGOS.map((a) => a.referencia));
  // The sheet is a page of its own: the screen still draws its rows a batch at a time.
  await act(() => new Promise((r) => setTimeout(r, 50)));
  expect(raizDoTeste().querySelectorAll("tbody tr[id]")).toHaveLength(200);
  dispatchEvent(new Event("afterprint"));
});
