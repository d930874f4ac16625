// @vitest-environment happy-dom
// The inventory of a shop whose articles come in several pages (made from the
// dispatcher's real answer), each asked after the last row of the one before:
// the first page is drawn at once while the others come; a scan of an article
// whose page has not come yet is counted at once and stays counted once when
// its page comes (under a search it waits for its row, or is said to be out of
// the list once every page has come), never lost; saving and the count sheet
// wait for the whole list, the sheet built a slice at a time; a second visit
// shows the list kept from the first and its count sheet waits for no new read.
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
// A description with the characters of markup: printed as it reads.
ARTIGOS[6].descricao = "Artigo 0007 <Óleo> & Cia";
const SERVICO = { ...modelo, id: 9001, tipo: "S", referencia: "SRV", descricao: "Montagem", codigo_barras: "5609999999999" };
// An article the list does not bring (another search's, say).
const FORA = { ...modelo, id: 9002, referencia: "FORA", descricao: "Fora da lista", codigo_barras: "5608888888888" };
// A scan's answer: the dispatcher's real answer to a code (with what tells whether the count takes the
// article), the article's own fields over it.
const lido = respostaReal<any>("artigos.codigo");
const comoLido = (a: any) => ({ ...lido, id: a.id, referencia: a.referencia, descricao: a.descricao, codigo_barras: a.codigo_barras, tipo: a.tipo });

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
    if (metodo === "tabelas") return { familias: [], unidades: [], armazens: [{ id: 1, nome: "Armazém 1" }], armazem_id: 1, ramo: "comercio" };
    if (metodo === "artigos.listar") {
      // Asked by key: the rows after the article `apos`.
      const desde = params.apos === undefined ? 0 : ARTIGOS.findIndex((a) => a.id === params.apos.id) + 1;
      if (desde > 0 && retidas) await new Promise<void>((r) => portas.push(r));
      return ARTIGOS.slice(desde, desde + params.limite);
    }
    if (metodo === "artigos.codigo") {
      const a = [...ARTIGOS, SERVICO, FORA].find((x) => x.codigo_barras === params.codigo);
      return a ? comoLido(a) : null;
    }
    return null;
  }),
}));

const { setSessao } = await import("../src/estado/sessao");
const { limparConsultas } = await import("../src/estado/consultas");
const { toasts } = await import("../src/ui/toasts");
const { SOSSEGO_MS } = await import("../src/util/sossego");
const { default: Inventario, LOTE } = await import("../src/ecras/catalogo/Inventario");

const raizDoTeste = usarRaiz();
let impressas: string[] = [];
let folhaImpressa: string[][] = [];
beforeEach(() => {
  soltar();
  pedidos.length = 0;
  vistos.clear();
  impressas = [];
  folhaImpressa = [];
  toasts.value = [];
  limparConsultas();
  // A new session: the list kept by the screen is forgotten.
  setSessao(null);
  setSessao({ id: 1, login: "gestor", permissoes: ["stock.inventario"] });
  // The print dialog, replaced by a look at the page it prints; the browser tells the page it prints.
  vi.stubGlobal("print", () => {
    dispatchEvent(new Event("beforeprint"));
    const filas = [...document.querySelectorAll<HTMLTableRowElement>("#print-area tbody tr")];
    impressas = filas.map((tr) => tr.cells[0].textContent ?? "");
    folhaImpressa = filas.map((tr) => [...tr.cells].map((td) => td.textContent ?? ""));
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

const chaves = () => pedidos.filter((p) => p.metodo === "artigos.listar").map((p) => p.params.apos?.id);

it("draws the first page while the rest comes, each page asked after the last row come, and saves only once the list is whole", async () => {
  await abrirComOResto();
  expect(chaves()).toEqual([undefined, 500]);
  expect(pedidos.find((p) => p.metodo === "artigos.listar")!.params).toEqual({ q: "", familia_id: null, armazem_id: 1, limite: 500 });
  expect(estado()).toBe("A carregar… 500 artigos lidos");
  expect(raizDoTeste().querySelector(".cartao-numero strong")?.textContent).toBe("500…");
  const campo = contado(3)!;
  campo.value = "4";
  await act(() => { campo.dispatchEvent(new Event("input", { bubbles: true })); });
  expect(botao(/^Gravar inventário$/).disabled).toBe(true);
  soltar();
  await esperarQue(() => mais() === `A mostrar ${LOTE} de 1200…`);
  expect(chaves()).toEqual([undefined, 500, 1000]);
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
  const tecla = () => act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "7" })));
  await tecla();
  soltar();
  // A key comes before the keyboard is quiet each time: the page after the second waits.
  // (On a machine that stalls past the quiet time between two keys, that key did not come
  // before the quiet: the wait is then not the one checked.)
  let ultima = performance.now();
  let atrasou = false;
  for (let i = 0; i < 4; i++) {
    await act(() => new Promise((r) => setTimeout(r, SOSSEGO_MS / 3)));
    atrasou ||= performance.now() - ultima >= SOSSEGO_MS;
    if (!atrasou) expect(chaves()).toEqual([undefined, 500]);
    await tecla();
    ultima = performance.now();
  }
  if (!atrasou) expect(estado()).toBe("A carregar… 1000 artigos lidos");
  await esperarQue(() => estado() === "");
  expect(chaves()).toEqual([undefined, 500, 1000]);
});

it("a scan while the rest comes is counted at once, and stays counted once, on one row, when its page comes", async () => {
  await abrirComOResto();
  await ler("560000000010");
  await esperarQue(() => contado(10)?.value === "1");
  // Article 1100's page has not come: counted at once, its row (as the scan read it) above the others.
  await ler("560000001100");
  await esperarQue(() => contado(1100)?.value === "1" && document.activeElement === contado(1100));
  await ler("560000001100");
  await esperarQue(() => contado(1100)?.value === "2");
  expect(pedidos.filter((p) => p.metodo === "artigos.codigo").map((p) => p.params)).toContainEqual({ codigo: "560000001100", armazem_id: 1 });
  expect(estado()).toBe("A carregar… 500 artigos lidos");
  expect(cartoes()[1]).toBe("Contados22 com diferença");
  // A service is never in the list: said so at once.
  await ler("5609999999999");
  await esperarQue(() => toasts.value.length === 1);
  expect(toasts.value[0]).toMatchObject({ tipo: "erro", texto: "Montagem não está na lista (outra família, pesquisa ou sem controlo de stock)." });
  expect([...raizDoTeste().querySelectorAll("tbody tr[id]")].slice(0, 2).map((tr) => tr.id)).toEqual(["inv-1100", "inv-1"]);
  soltar();
  await esperarQue(() => estado() === "");
  // Its page came: the same count, one row of it, and the list's own row drawn above the batch.
  const filas = [...raizDoTeste().querySelectorAll("tbody tr[id]")].map((tr) => tr.id);
  expect(filas.filter((id) => id === "inv-1100")).toHaveLength(1);
  expect(filas.slice(0, 2)).toEqual(["inv-1100", "inv-1"]);
  expect([contado(10)!.value, contado(1100)!.value]).toEqual(["1", "2"]);
  expect(cartoes()[1]).toBe("Contados22 com diferença");
  expect(toasts.value).toHaveLength(1);
});

it("under a search, a scan waits for its row; one out of the list is said so once the list is whole", async () => {
  await abrirComOResto();
  const pesquisa = raizDoTeste().querySelector<HTMLInputElement>('input[type="search"]')!;
  pesquisa.value = "Artigo";
  await act(() => { pesquisa.dispatchEvent(new Event("input", { bubbles: true })); });
  await esperarQue(() => pedidos.some((p) => p.metodo === "artigos.listar" && p.params.q === "Artigo"));
  await esperarQue(() => estado() === "A carregar… 500 artigos lidos" && !!contado(1));
  await act(() => new Promise((r) => setTimeout(r, 50)));
  await ler("560000001100");
  await ler("5608888888888");
  await esperarQue(() => estado() === "A carregar… 500 artigos lidos · 2 leituras à espera da sua linha");
  expect(contado(1100)).toBeNull();
  expect(toasts.value).toEqual([]);
  soltar();
  await esperarQue(() => contado(1100)?.value === "1" && document.activeElement === contado(1100));
  await esperarQue(() => toasts.value.length === 1);
  expect(toasts.value[0]).toMatchObject({ tipo: "erro", texto: "Fora da lista não está na lista (outra família, pesquisa ou sem controlo de stock)." });
  expect(estado()).toBe("");
});

it("a second visit shows the list kept from the first at once, its count sheet waits for no new read, and the list read again takes its place", async () => {
  reterSeguintes();
  soltar();
  const abrir = () => act(() => render(<Inventario />, raizDoTeste()));
  await abrir();
  await esperarQue(() => !!contado(1) && estado() === "" && mais() === `A mostrar ${LOTE} de 1200…`);
  await act(() => render(null, raizDoTeste()));
  pedidos.length = 0;
  // The second visit's read: its first page comes, the next one is held back.
  retidas = true;
  await abrir();
  expect(contado(1)).not.toBeNull();
  expect(cartoes()[0]).toBe("Artigos na lista1200");
  await esperarQue(() => portas.length === 1);
  expect(chaves()).toEqual([undefined, 500]);
  const folha = botao(/^Folha de contagem$/);
  await premirEVer(folha, () => impressas.length > 0);
  expect(impressas).toEqual(ARTIGOS.map((a) => a.referencia));
  dispatchEvent(new Event("afterprint"));
  expect(chaves()).toEqual([undefined, 500]);
  expect(cartoes()[0]).toBe("Artigos na lista1200");
  // The read behind it comes whole and takes its place: the same rows, the count typed kept.
  const campo = contado(3)!;
  campo.value = "4";
  await act(() => { campo.dispatchEvent(new Event("input", { bubbles: true })); });
  soltar();
  await esperarQue(() => chaves().length === 3);
  await esperarQue(() => portas.length === 0 && chaves().length === 3);
  await act(() => new Promise((r) => setTimeout(r, 50)));
  expect(chaves()).toEqual([undefined, 500, 1000]);
  expect(cartoes()[0]).toBe("Artigos na lista1200");
  expect(contado(3)!.value).toBe("4");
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
  expect(folhaImpressa[6]).toEqual(["R0007", "Artigo 0007 <Óleo> & Cia", "UN", "________"]);
  // The sheet is a page of its own: the screen still draws its rows a batch at a time.
  await act(() => new Promise((r) => setTimeout(r, 50)));
  expect(raizDoTeste().querySelectorAll("tbody tr[id]")).toHaveLength(LOTE);
  dispatchEvent(new Event("afterprint"));
});
