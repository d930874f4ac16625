// @vitest-environment happy-dom
// Long printouts and spreadsheets, built a slice at a time: a year's sales by
// article and a shop's customers (rows made from the dispatcher's real answers)
// and a whole shop's stock list. While one is built the page gets turns (the
// print area holds part of the rows, the button says how far it has gone);
// once whole, it holds every row in order with the totals of all of them.
// The stock reports are read in a worker, off the page.
import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { esperarQue, usarRaiz } from "./raiz";
import { respostaReal } from "./respostas";
import { construidaEmFatias, premirEVer, progressos } from "./ver_fatias";

type Linha = { chave: string; total: number; quantidade: number; [k: string]: unknown };
const modelo = respostaReal<Linha[]>("relatorios.vendas")[0];
const pad = (i: number) => String(i).padStart(4, "0");
const N = 600;
const VENDAS: Linha[] = Array.from({ length: N }, (_, i) => ({
  ...modelo, chave: `A${pad(i + 1)} — Artigo ${pad(i + 1)}`, referencia: `A${pad(i + 1)}`,
  total: 1_000 + i * 37, liquido: 900 + i * 30, iva: 100 + i * 7, lucro: 50 + i, quantidade: 1 + (i % 7),
}));
const somar = (linhas: Record<string, unknown>[], k: string) => linhas.reduce((s, l) => s + Number(l[k]), 0);
const restantes = Object.fromEntries(["total", "liquido", "iva", "lucro", "quantidade"].map((k) => [k, somar(VENDAS.slice(200), k)]));
const CORTADO = { linhas: VENDAS.slice(0, 200), restantes: { ...restantes, linhas: N - 200 } };
const STOCK = Array.from({ length: N }, (_, i) => ({
  referencia: `S${pad(i + 1)}`, descricao: `Artigo ${pad(i + 1)}`, familia: "Mercearia", unidade: "UN",
  quantidade: i % 11, custo_medio: 250 + i, valor_custo: (i % 11) * (250 + i),
}));

// A purchase suggestion of the real answer's shape: lines of many suppliers, mixed.
const sugestaoReal = respostaReal<{ linhas: any[] }>("compras.sugestao");
const SUGESTAO = { ...sugestaoReal, linhas: Array.from({ length: N }, (_, i) => ({
  ...sugestaoReal.linhas[0], artigo_id: i + 1, referencia: `R${pad(i + 1)}`, descricao: `Artigo ${pad(i + 1)}`,
  fornecedor_id: i % 7 ? 1 + (i % 7) : null, fornecedor: i % 7 ? `Fornecedor ${i % 7}` : null, sugerido: 1 + (i % 5), custo: 100 + i,
})) };

const modeloCliente = respostaReal<any[]>("entidades.listar").find((c) => c.nome === "Ana Kiala");
const CLIENTES = Array.from({ length: N }, (_, i) => ({ ...modeloCliente, id: i + 2, nome: `Cliente ${pad(i + 1)}`, saldo: i % 3 ? 0 : 1_000 + i }));

const enviados: { nome: string; bytes: Uint8Array }[] = [];
// The whole grouping answers once this is settled (a test holds it back to look at the button meanwhile).
let chegada: Promise<void> = Promise.resolve();
// The whole stock report answers once this is settled; its first rows at once.
let chegadaStock: Promise<void> = Promise.resolve();
// Each drawing of a button's progress is looked at (ver_fatias).
vi.mock("../src/impressao/em_fatias", async (original) => {
  const real = await original<typeof import("../src/impressao/em_fatias")>();
  return { ...real, rotuloProgresso: (await import("./ver_fatias")).vigiarRotulos(real.rotuloProgresso) };
});
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string, params: any) => {
    if (metodo === "relatorios.vendas") return params?.primeiras ? CORTADO : chegada.then(() => VENDAS);
    if (metodo === "relatorios.stock") return params?.limite ? STOCK.slice(0, params.limite) : chegadaStock.then(() => STOCK);
    if (metodo === "entidades.listar") return CLIENTES.slice(Number(params?.inicio) || 0, (Number(params?.inicio) || 0) + 2000);
    if (metodo === "tabelas") return { armazens: [{ id: 1, nome: "Loja" }], armazem_id: 1 };
    if (metodo === "compras.sugestao") return { ...SUGESTAO, linhas: SUGESTAO.linhas.map((l) => ({ ...l })) };
    return null;
  }),
  exportarBinario: vi.fn(async (nome: string, bytes: Uint8Array) => (enviados.push({ nome, bytes }), {})),
}));

// The calls read as long answers (transporte/chamada_longa): noted, then made by the page's call as outside a browser.
const longas: string[] = [];
vi.mock("../src/transporte/chamada_longa", async () => {
  const { chamar } = await import("../src/transporte/chamar");
  return { chamarLonga: vi.fn((metodo: string, params: unknown) => (longas.push(metodo), chamar(metodo, params))) };
});

const { default: Relatorios } = await import("../src/ecras/relatorios/Relatorios");
const { default: Sugestao } = await import("../src/ecras/compras/Sugestao");
const { default: StockRelatorio } = await import("../src/ecras/relatorios/Stock");
const { default: Entidades } = await import("../src/ecras/entidades/Entidades");
const { limparConsultas } = await import("../src/estado/consultas");
const { setSessao } = await import("../src/estado/sessao");
const { dinheiro } = await import("../src/util/formatos");

const raiz = usarRaiz();
let impressas: string[][] = [];
let textoImpresso = "";
beforeEach(() => {
  enviados.length = 0;
  longas.length = 0;
  impressas = [];
  textoImpresso = "";
  limparConsultas();
  setSessao({ id: 1, login: "admin", nome: "Admin", permissoes: ["relatorios.ver", "clientes"] });
  // The print dialog, replaced by a look at the page it prints.
  vi.stubGlobal("print", () => {
    impressas = [...document.querySelectorAll("#print-area tbody tr")].map((tr) => [...(tr as HTMLTableRowElement).cells].map((c) => c.textContent ?? ""));
    textoImpresso = document.getElementById("print-area")!.textContent ?? "";
  });
});
afterEach(() => {
  vi.unstubAllGlobals();
  document.getElementById("print-area")?.remove();
});

// The A column's texts of the workbook sent (a stored zip: the sheet's XML is in the file as it was written).
const celulasA = (bytes: Uint8Array) => [...new TextDecoder().decode(bytes)
  .matchAll(/<c r="A\d+" t="inlineStr"[^>]*><is><t xml:space="preserve">([^<]*)<\/t>/g)].map((m) => m[1]);
const botao = (texto: RegExp) => [...raiz().querySelectorAll("button")].find((b) => texto.test(b.textContent?.trim() ?? ""))!;
const casos = [
  {
    ecra: "vendas por artigo", abrir: () => <Relatorios consulta="agrupar=artigo" />, pronto: () => !!raiz().querySelector("tr.tabela-resto"),
    chaves: VENDAS.map((l) => l.chave), total: dinheiro(somar(VENDAS, "total")),
  },
  {
    ecra: "lista de stock", abrir: () => <StockRelatorio consulta="situacao=existencias" />, pronto: () => !!raiz().querySelector(".resumo-stock"),
    chaves: STOCK.map((l) => l.referencia), total: dinheiro(somar(STOCK, "valor_custo")),
  },
  {
    ecra: "clientes", abrir: () => <Entidades params={{ tipo: "C" }} />, pronto: () => raiz().querySelectorAll("tbody tr").length > 1,
    chaves: CLIENTES.map((l) => l.nome), total: `Total em dívida: ${dinheiro(somar(CLIENTES, "saldo"))}`,
  },
];

it.each(casos)("$ecra: the printout is built a slice at a time with its progress, then printed with every row and the totals of all", async (c) => {
  await act(() => render(c.abrir(), raiz()));
  await esperarQue(c.pronto);
  const vistas = await premirEVer(botao(/^Imprimir$/), () => impressas.length > 0);
  construidaEmFatias(vistas, N);
  expect(impressas.map((l) => l[0])).toEqual(c.chaves);
  expect(textoImpresso).toContain(c.total);
  await esperarQue(() => botao(/^Imprimir$/) !== undefined);
});

it.each(casos)("$ecra: the spreadsheet is written a slice at a time with its progress, and carries every row", async (c) => {
  await act(() => render(c.abrir(), raiz()));
  await esperarQue(c.pronto);
  const vistas = await premirEVer(botao(/^Excel$/), () => enviados.length > 0);
  expect(progressos(vistas).some((p) => p > 0 && p < 100)).toBe(true);
  expect(celulasA(enviados[0].bytes).filter((t) => c.chaves.includes(t))).toEqual(c.chaves);
  await esperarQue(() => botao(/^Excel$/) !== undefined);
});

it("vendas por artigo sorted by a column: the spreadsheet says its progress from the click, while the whole grouping is still asked, and it and the printout carry every row in that order", async () => {
  let chegar = () => {};
  chegada = new Promise((r) => (chegar = r));
  try {
    await act(() => render(<Relatorios consulta="agrupar=artigo" />, raiz()));
    await esperarQue(casos[0].pronto);
    await act(() => [...raiz().querySelectorAll<HTMLButtonElement>("th button.ordenar")].find((b) => b.textContent === "Quantidade")!.click());
    await act(() => botao(/^Excel$/).click());
    await esperarQue(() => botao(/^A preparar… 0 %$/) !== undefined);
    expect(enviados).toEqual([]);
    chegar();
    await esperarQue(() => enviados.length > 0);
    // Equal quantities keep the list's order.
    const esperadas = VENDAS.map((l, i) => [l, i] as const).sort(([a, i], [b, j]) => a.quantidade - b.quantidade || i - j).map(([l]) => l.chave);
    expect(celulasA(enviados[0].bytes).filter((t) => t.startsWith("A0"))).toEqual(esperadas);
    await esperarQue(() => botao(/^Imprimir$/) !== undefined);
    await premirEVer(botao(/^Imprimir$/), () => impressas.length > 0);
    expect(impressas.map((l) => l[0])).toEqual(esperadas);
  } finally {
    chegada = Promise.resolve();
  }
});

it("the purchase suggestion: its lines are read as a long answer, and its spreadsheet is written a slice at a time with every line in order", async () => {
  await act(() => render(<Sugestao />, raiz()));
  await esperarQue(() => !!raiz().querySelector('input[aria-label^="Quantidade de "]'));
  expect(longas).toEqual(["compras.sugestao"]);
  const vistas = await premirEVer(botao(/^Exportar Excel$/), () => enviados.length > 0);
  expect(progressos(vistas).some((p) => p > 0 && p < 100)).toBe(true);
  expect(enviados[0].nome).toBe("sugestao-encomendas.xlsx");
  // The article's column (C), every line in the answer's order.
  const artigos = [...new TextDecoder().decode(enviados[0].bytes).matchAll(/<c r="C\d+" t="inlineStr"[^>]*><is><t xml:space="preserve">([^<]*)<\/t>/g)].map((m) => m[1]);
  expect(artigos).toEqual(["Artigo", ...SUGESTAO.linhas.map((l) => l.descricao)]);
  await esperarQue(() => botao(/^Exportar Excel$/) !== undefined);
});

it.each(["existencias", "precos", "previsao"])("the stock report %s is read as a long answer, off the page, and drawn whole", async (situacao) => {
  await act(() => render(<StockRelatorio consulta={`situacao=${situacao}`} />, raiz()));
  await esperarQue(() => !!raiz().querySelector(".resumo-stock"));
  expect(longas).toEqual(["relatorios.stock"]);
  expect(raiz().querySelector(".resumo-stock")?.textContent).toContain(`${N} artigos`);
});

it("a stock report draws its first rows while the whole comes, as part of it: no count, sums, spreadsheet or print until the whole is there", async () => {
  let chegar!: () => void;
  chegadaStock = new Promise((r) => (chegar = r));
  try {
    await act(() => render(<StockRelatorio consulta="situacao=existencias" />, raiz()));
    await esperarQue(() => /o resto da lista está a chegar/.test(raiz().textContent ?? ""));
    const linhas = () => Array.from(raiz().querySelectorAll(".tabela-rolante tbody tr:not(.tabela-mais)"));
    expect(linhas().length).toBeGreaterThan(0);
    expect(linhas()[0].textContent).toContain(STOCK[0].descricao);
    expect(raiz().querySelector(".resumo-stock")).toBeNull();
    expect(raiz().querySelector(".tabela-rolante tfoot")).toBeNull();
    for (const nome of [/^Excel$/, /^Imprimir$/]) expect(botao(nome)?.disabled).toBe(true);
    chegar();
    await esperarQue(() => !!raiz().querySelector(".resumo-stock"));
    expect(raiz().querySelector(".resumo-stock")?.textContent).toContain(`${N} artigos`);
    expect(raiz().querySelector(".tabela-rolante tfoot")?.textContent).toContain(dinheiro(STOCK.reduce((s, l) => s + l.valor_custo, 0)));
    expect(/o resto da lista está a chegar/.test(raiz().textContent ?? "")).toBe(false);
    for (const nome of [/^Excel$/, /^Imprimir$/]) expect(botao(nome)?.disabled).toBe(false);
  } finally {
    chegadaStock = Promise.resolve();
  }
});
