// @vitest-environment happy-dom
// Lists of a real shop's size, made from the dispatcher's real answers: 5 006
// customers, 5 200 articles to count and a purchase suggestion of 17 423
// lines. A keystroke draws again only the row it concerns (counted on the row's
// own drawings), a search keeps the rows on view until its answer comes, a
// sort works each row's value out once, and a scan brings its row's count
// field under the cursor.
import { render } from "preact";
import { act } from "preact/test-utils";
import { beforeEach, expect, it, vi } from "vitest";
import { contarDesenhos } from "./desenhos";
import { ler } from "./leitura";
import { esperarQue as esperar, ultimaLinha, usarRaiz } from "./raiz";
import { respostaReal } from "./respostas";

const clientesReais = respostaReal<any[]>("entidades.listar");
const artigosReais = respostaReal<any[]>("artigos.listar");
const sugestaoReal = respostaReal<any>("compras.sugestao");
const pad = (i: number) => String(i).padStart(4, "0");

const modeloCliente = clientesReais.find((c) => c.nome === "Ana Kiala");
const CLIENTES = [
  clientesReais.find((c) => c.id === 1),
  ...Array.from({ length: 5005 }, (_, i) => ({
    // Telephones out of the names' order, so that a sort has work to do.
    ...modeloCliente, id: i + 2, nome: `Cliente ${pad(i + 1)}`, nif: `54170${pad(i + 1)}0`, telefone: `92300${pad(((i + 1) * 7919) % 10000)}`,
  })),
];
const ultimoTelefone = CLIENTES.slice(1).reduce((a, c) => (c.telefone > a.telefone ? c : a)).nome;
const modeloArtigo = artigosReais.find((a) => a.referencia === "ARZ1");
const ARTIGOS = Array.from({ length: 5200 }, (_, i) => ({
  ...modeloArtigo, id: i + 1, referencia: `R${pad(i + 1)}`, descricao: `Artigo ${pad(i + 1)}`, codigo_barras: `56000000${pad(i + 1)}`,
}));
const modeloSugestao = sugestaoReal.linhas[0];
const linhasSugestao = (n: number) => Array.from({ length: n }, (_, i) => ({
  ...modeloSugestao, artigo_id: i + 1, referencia: `R${pad(i + 1)}`, descricao: `Artigo ${pad(i + 1)}`,
  fornecedor_id: i % 3 ? i % 3 : null, fornecedor: i % 3 ? `Fornecedor ${i % 3}` : null,
}));

// The server, with its caps (2 000 customers a call, `limite` articles); an
// answer may be held back to look at the screen while a call is on its way.
const pedidos: { metodo: string; params: any }[] = [];
let retida: Promise<void> | null = null;
let soltar = () => {};
const reter = () => { retida = new Promise((r) => (soltar = () => { retida = null; r(); })); };
const tem = (texto: unknown, q: unknown) => String(texto).toLowerCase().includes(String(q ?? "").toLowerCase());
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string, params: any) => {
    pedidos.push({ metodo, params });
    if (retida) await retida;
    const inicio = Number(params?.inicio) || 0;
    if (metodo === "tabelas") return { familias: [], unidades: [], armazens: [{ id: 1, nome: "Armazém 1" }], armazem_id: 1, ramo: "comercio" };
    if (metodo === "entidades.listar") {
      // After the entity `apos` (the list's order is the ids').
      const lista = CLIENTES.filter((c) => tem(c.nome, params.q));
      const desde = params.apos === undefined ? inicio : lista.findIndex((c) => c.id === params.apos.id) + 1;
      return lista.slice(desde, desde + (params.limite ?? 2000));
    }
    if (metodo === "artigos.listar") {
      // By position, or after the article `apos` (the list's order is the ids').
      const lista = ARTIGOS.filter((a) => tem(a.descricao, params.q));
      const desde = params.apos === undefined ? inicio : lista.findIndex((a) => a.id === params.apos.id) + 1;
      return lista.slice(desde, desde + (params.limite ?? 500));
    }
    if (metodo === "artigos.codigo") return ARTIGOS.find((a) => a.codigo_barras === params.codigo) ?? null;
    if (metodo === "compras.sugestao") return { ...sugestaoReal, dias: params.dias, linhas: linhasSugestao(params.dias === 30 ? 17_423 : 10) };
    return null;
  }),
}));
// The contact column's value, worked out for each row drawn and each row sorted.
vi.mock("../src/ecras/entidades/ficha", async (original) => {
  const real = await original<typeof import("../src/ecras/entidades/ficha")>();
  return { ...real, contacto: vi.fn(real.contacto) };
});

const { contacto } = await import("../src/ecras/entidades/ficha");
const { setSessao } = await import("../src/estado/sessao");
const { limparConsultas } = await import("../src/estado/consultas");
const { default: Entidades } = await import("../src/ecras/entidades/Entidades");
const { default: Inventario, LOTE } = await import("../src/ecras/catalogo/Inventario");
const { default: Sugestao } = await import("../src/ecras/compras/Sugestao");
const { LOTE_LINHAS } = await import("../src/ecras/compras/sugestao");
const { PAGINA_INVENTARIO } = await import("../src/chamadas/paginas");

const raizDoTeste = usarRaiz();
beforeEach(() => {
  soltar();
  pedidos.length = 0;
  limparConsultas();
  // A new session: the inventory's kept list is forgotten.
  setSessao(null);
  setSessao({ id: 1, login: "gestor", permissoes: ["clientes", "stock.inventario"] });
});
const escrever = async (campo: HTMLInputElement, texto: string) => {
  campo.value = texto;
  await act(() => { campo.dispatchEvent(new Event("input", { bubbles: true })); });
};
const linhas = (raiz: HTMLElement) => [...raiz.querySelectorAll<HTMLTableRowElement>("tbody tr:not(.tabela-mais)")];
// The count of a list drawn in batches (the last one: the suggestion's cards have their own).
const mais = (raiz: HTMLElement) => [...raiz.querySelectorAll(".tabela-mais")].at(-1)?.textContent;
const chamadas = (metodo: string) => pedidos.filter((p) => p.metodo === metodo);
const vezesContacto = () => vi.mocked(contacto).mock.calls.length;

async function clientes() {
  const raiz = raizDoTeste();
  await act(() => render(<Entidades params={{ tipo: "C" }} />, raiz));
  // Every customer is in the list: its end shows the last.
  await esperar(() => linhas(raiz).length > 0);
  expect(await ultimaLinha(raiz)).toContain("Cliente 5005");
  return { raiz, seccao: raiz.querySelector<HTMLElement>("section.entidades")!, pesquisa: raiz.querySelector<HTMLInputElement>('input[aria-label="Pesquisar"]')! };
}

it("clientes: a tecla não desenha linhas; as linhas ficam até à resposta da pesquisa, que as troca de uma vez", async () => {
  const { raiz, seccao, pesquisa } = await clientes();
  const antes = linhas(raiz).map((tr) => tr.textContent);
  vi.mocked(contacto).mockClear();
  reter();
  await escrever(pesquisa, "Cliente 4321");
  expect(vezesContacto()).toBe(0);
  await esperar(() => chamadas("entidades.listar").some((p) => p.params.q === "Cliente 4321"));
  expect(linhas(raiz).map((tr) => tr.textContent)).toEqual(antes);
  soltar();
  await esperar(() => linhas(raiz).length === 1);
  expect(linhas(raiz)[0].cells[1].textContent?.trim()).toBe("Cliente 4321");
  // The marks of "the search's rows are drawn".
  expect([seccao.dataset.pesquisa, seccao.getAttribute("aria-busy")]).toEqual(["Cliente 4321", "false"]);
});

it("clientes: ordenar 5 006 calcula o valor de cada uma uma vez; depois, teclas e a selecção desenham só a linha tocada", async () => {
  const { raiz, seccao, pesquisa } = await clientes();
  vi.mocked(contacto).mockClear();
  const contactoTitulo = [...raiz.querySelectorAll<HTMLButtonElement>("th button")].find((b) => b.textContent === "Contacto")!;
  await act(() => contactoTitulo.click());
  await act(() => contactoTitulo.click());
  // Sorted a slice at a time: each row's value once per sort, and the 200 rows drawn in the new order.
  await esperar(() => linhas(raiz)[0].cells[1].textContent?.trim() === ultimoTelefone);
  expect(vezesContacto()).toBeLessThanOrEqual(2 * (5006 + 200));
  vi.mocked(contacto).mockClear();
  await escrever(pesquisa, "C");
  expect(vezesContacto()).toBe(0);
  // The search's rows are put in the column's order too.
  await esperar(() => seccao.dataset.pesquisa === "C" && seccao.getAttribute("aria-busy") === "false" && !raiz.querySelector(".a-ordenar"));
  vi.mocked(contacto).mockClear();
  const marcar = (nome: string) => act(() => raiz.querySelector<HTMLInputElement>(`input[aria-label="Seleccionar ${nome}"]`)!.click());
  const [primeiro, segundo] = linhas(raiz).map((tr) => tr.cells[1].textContent!.trim());
  await marcar(primeiro);
  expect(vezesContacto()).toBe(1);
  await marcar(segundo);
  expect(raiz.textContent).toContain("2 seleccionado(s)");
});

async function inventario() {
  const raiz = raizDoTeste();
  await act(() => render(<Inventario />, raiz));
  await esperar(() => !!raiz.querySelector("#inv-1"));
  await act(() => new Promise((r) => setTimeout(r, 50))); // the reader is armed by an effect, after the first paint
  return { raiz, pesquisa: raiz.querySelector<HTMLInputElement>('input[aria-label="Pesquisar"]')! };
}
const contado = (raiz: HTMLElement, id: number) => raiz.querySelector<HTMLInputElement>(`#inv-${id} input`)!;

it("inventário de 5 200 artigos: lê todas as páginas e diz quantas linhas mostra de quantas", async () => {
  const { raiz } = await inventario();
  await esperar(() => mais(raiz) === `A mostrar ${LOTE} de 5200…`);
  // Page after page, each after the last article come, up to the short one at the end.
  expect(chamadas("artigos.listar").map((p) => p.params.apos?.id))
    .toEqual(Array.from({ length: Math.ceil(5201 / PAGINA_INVENTARIO) }, (_, i) => (i ? i * PAGINA_INVENTARIO : undefined)));
  expect(linhas(raiz)).toHaveLength(LOTE);
  expect(raiz.querySelector(".cartao-numero strong")?.textContent).toBe("5200");
});

it("inventário: uma tecla no contado desenha só essa linha; a pesquisa deixa as linhas até à resposta", async () => {
  const { raiz, pesquisa } = await inventario();
  const desenhos = contarDesenhos("Linha");
  await escrever(contado(raiz, 3), "7");
  expect(desenhos.quantos()).toBe(1);
  desenhos.zerar();
  reter();
  // The answer begins with the articles drawn first (Artigo 0001 on), fewer than a page of them.
  await escrever(pesquisa, "Artigo 00");
  await esperar(() => chamadas("artigos.listar").some((p) => p.params.q === "Artigo 00"));
  expect(mais(raiz)).toBe(`A mostrar ${LOTE} de 5200…`);
  soltar();
  await esperar(() => mais(raiz) === `A mostrar ${LOTE} de 99…`);
  // The same articles, in a new answer, are not drawn again.
  expect(desenhos.quantos()).toBe(0);
  expect(contado(raiz, LOTE).value).toBe("");
  // The mark of "the row is updated": the count it shows.
  await escrever(pesquisa, "");
  await esperar(() => mais(raiz) === `A mostrar ${LOTE} de 5200…`);
  expect(raiz.querySelector<HTMLElement>("#inv-3")!.dataset.contado).toBe("7");
});

it("inventário: uma leitura conta o artigo e põe o cursor no contado da sua linha, desenhada por cima se ainda não estava", async () => {
  const { raiz } = await inventario();
  const desenhos = contarDesenhos("Linha");
  await ler("560000004500");
  await esperar(() => document.activeElement === contado(raiz, 4500));
  expect(contado(raiz, 4500).value).toBe("1");
  // Drawn above the first batch, alone.
  expect(linhas(raiz).map((tr) => tr.id).slice(0, 2)).toEqual(["inv-4500", "inv-1"]);
  expect(desenhos.quantos()).toBe(1);
  desenhos.zerar();
  await ler("560000000010");
  await esperar(() => document.activeElement === contado(raiz, 10));
  // The row read and the one that loses the mark.
  expect(desenhos.quantos()).toBe(2);
  await ler("560000000010");
  await esperar(() => contado(raiz, 10).value === "2");
  expect(desenhos.quantos()).toBe(3);
});

it("sugestão de 17 423 linhas: uma tecla na quantidade desenha uma linha; os dias pedem-se quando a escrita pára e as linhas ficam até à resposta", async () => {
  const raiz = raizDoTeste();
  await act(() => render(<Sugestao />, raiz));
  await esperar(() => mais(raiz) === `A mostrar ${LOTE_LINHAS} de 17423…`);
  const desenhos = contarDesenhos("LinhaDoGrupo");
  await escrever(raiz.querySelector<HTMLInputElement>('input[aria-label="Quantidade de Artigo 0004"]')!, "9");
  expect(desenhos.quantos()).toBe(1);
  reter();
  const dias = raiz.querySelector<HTMLInputElement>("#su-dias")!;
  await escrever(dias, "4");
  await escrever(dias, "45");
  await esperar(() => chamadas("compras.sugestao").length === 2);
  expect(chamadas("compras.sugestao").map((p) => p.params.dias)).toEqual([30, 45]);
  expect(mais(raiz)).toBe(`A mostrar ${LOTE_LINHAS} de 17423…`);
  soltar();
  await esperar(() => raiz.querySelectorAll('input[aria-label^="Quantidade de"]').length === 10);
});
