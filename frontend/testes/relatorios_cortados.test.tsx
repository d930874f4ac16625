// @vitest-environment happy-dom
// A long grouping (sales by article) on the reports screen: the screen asks
// for its first rows and draws them with one "Restantes" row, its totals over
// every row; the spreadsheet and the printout ask for the whole grouping and
// carry every row. The answers are the dispatcher's (tests/dados/respostas).
import { render } from "preact";
import { act } from "preact/test-utils";
import { beforeEach, expect, it, vi } from "vitest";
import { contarDesenhos } from "./desenhos";
import { esperarQue, usarEcra, usarRaiz } from "./raiz";
import { respostaReal } from "./respostas";

type Linha = { chave: string; total: number; quantidade: number };
const todas = respostaReal<Linha[]>("relatorios.vendas");
const cortado = respostaReal<{ linhas: Linha[]; restantes: Linha & { linhas: number } }>("relatorios.vendas.primeiras");

const pedidos: { metodo: string; params: any }[] = [];
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string, params: any) => {
    pedidos.push({ metodo, params });
    if (metodo === "relatorios.vendas") return params?.primeiras ? cortado : todas;
    return null;
  }),
}));
const exportado = vi.hoisted(() => ({ linhas: [] as unknown[][] }));
vi.mock("../src/ui/exportar", async (original) => ({
  ...(await original<typeof import("../src/ui/exportar")>()),
  exportar_excel: vi.fn(async (_nome: string, linhas: unknown[][]) => { exportado.linhas = linhas; }),
}));

const { default: Relatorios } = await import("../src/ecras/relatorios/Relatorios");
const { limparConsultas } = await import("../src/estado/consultas");
const { setSessao } = await import("../src/estado/sessao");
const { dinheiro } = await import("../src/util/formatos");

const raizDoTeste = usarRaiz();
// Tall enough for every row of the list: what is drawn is what has come.
usarEcra(20_000);
beforeEach(() => {
  pedidos.length = 0;
  exportado.linhas = [];
  limparConsultas();
  setSessao({ id: 1, login: "admin", permissoes: ["relatorios.ver"] });
});
const botao = (texto: string) => [...raizDoTeste().querySelectorAll("button")].find((b) => b.textContent?.trim() === texto)!;
const pedidosDeVendas = () => pedidos.filter((p) => p.metodo === "relatorios.vendas").map((p) => p.params);
// The table's body rows: the list's, then the remainder's.
const corpo = () => raizDoTeste().querySelector(".tabela-rolante[data-agrupamento=artigo] table");
async function abrirPorArtigo() {
  await act(() => render(<Relatorios consulta="agrupar=artigo" />, raizDoTeste()));
  await esperarQue(() => !!corpo()?.querySelector("tr.tabela-resto"));
}

it("the fixtures are a cut answer and the whole one of the same grouping", () => {
  expect(cortado.restantes.linhas).toBe(todas.length - cortado.linhas.length);
  expect(cortado.linhas).toEqual(todas.slice(0, cortado.linhas.length));
});

it("the screen asks for the first 200 rows, draws them and one remainder row; the totals are over every row", async () => {
  await abrirPorArtigo();
  expect(pedidosDeVendas()).toEqual([expect.objectContaining({ agrupar: "artigo", primeiras: 200 })]);
  const linhas = [...corpo()!.querySelectorAll("tbody tr")];
  expect(linhas.length).toBe(cortado.linhas.length + 1);
  expect(linhas.slice(0, -1).map((l) => l.cells[0].textContent)).toEqual(cortado.linhas.map((l) => l.chave));
  const resto = linhas.at(-1)!;
  expect(resto.cells[0].textContent).toBe(`Restantes (${cortado.restantes.linhas} linhas)`);
  expect(resto.textContent).toContain(dinheiro(cortado.restantes.total));
  const rodape = raizDoTeste().querySelector(".tabela-rolante tfoot tr")!.textContent;
  expect(rodape).toContain(dinheiro(todas.reduce((s, l) => s + l.total, 0)));
});

it("the spreadsheet asks for the whole grouping and carries every row, without the remainder row; no row is drawn again", async () => {
  await abrirPorArtigo();
  const desenhos = contarDesenhos("LinhaTabela");
  await act(() => { botao("Excel").click(); });
  await esperarQue(() => exportado.linhas.length > 0);
  expect(pedidosDeVendas().at(-1)).not.toHaveProperty("primeiras");
  const [cabecalho, ...resto] = exportado.linhas;
  expect(cabecalho[0]).toBe("Artigo");
  expect(resto.map((l) => l[0])).toEqual([...todas.map((l) => l.chave), "Total"]);
  const total = cabecalho.indexOf("Total");
  expect(resto.at(-1)![total]).toEqual({ kz: todas.reduce((s, l) => s + l.total, 0) });
  // The busy button came and went: the screen's rows stayed as they were drawn.
  expect(desenhos.quantos()).toBe(0);
});

it("the printout asks for the whole grouping and carries every row", async () => {
  let impressas: string[] = [];
  const imprimir = vi.spyOn(window, "print").mockImplementation(() => {
    impressas = [...document.querySelectorAll(".pagina-relatorio tbody tr")].map((l) => (l as HTMLTableRowElement).cells[0].textContent ?? "");
  });
  await abrirPorArtigo();
  await act(() => { botao("Imprimir").click(); });
  await esperarQue(() => imprimir.mock.calls.length > 0);
  expect(pedidosDeVendas().at(-1)).not.toHaveProperty("primeiras");
  expect(impressas).toEqual(todas.map((l) => l.chave));
  imprimir.mockRestore();
});
