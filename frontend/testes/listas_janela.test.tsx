// @vitest-environment happy-dom
// The hand-made tables of long lists keep in the page only the rows near the
// view, at the top and scrolled deep down (figures over the whole list, a
// running balance, stay whole); the keys go past the rows drawn; a printed
// page carries every row, unless the screen prints a list of its own apart.
// The layout: a window 600 px high where the list starts 100 px down the
// page, rows 30 px high.
import type { VNode } from "preact";
import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { esperarQue, rolarPagina, usarEcra, usarRaiz } from "./raiz";

// Five times the rows a page may hold (POUCAS), some thirty times those the window
// draws: a table that drew its whole list would show it. A print draws them all
// at once in one turn of the test's worker, which a bigger list only lengthens.
const N = 1_000;
const TOPO = 100;
const LINHA = 30;
const POUCAS = 200;

const respostas: Record<string, (p: any) => unknown> = {};
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  chamar: vi.fn(async (metodo: string, params: any) => respostas[metodo]?.(params) ?? null),
}));
// The calls read as long answers (transporte/chamada_longa): noted, then made by the page's call as outside a browser.
const longas: string[] = [];
vi.mock("../src/transporte/chamada_longa", async () => {
  const { chamar } = await import("../src/transporte/chamar");
  return { chamarLonga: vi.fn((metodo: string, params: unknown) => (longas.push(metodo), chamar(metodo, params))) };
});
const { limparConsultas } = await import("../src/estado/consultas");
const { dinheiro } = await import("../src/util/formatos");
const { default: Contabilidade } = await import("../src/ecras/contabilidade/Contabilidade");
const { default: FacturacaoElectronica } = await import("../src/ecras/fe/FacturacaoElectronica");
const { default: Tesouraria } = await import("../src/ecras/tesouraria/Tesouraria");
const { default: Viaturas } = await import("../src/ecras/oficina/Viaturas");
const { default: Escola } = await import("../src/ecras/escola/Escola");
const { default: Extrato } = await import("../src/ecras/contas/Extrato");

const cada = <T,>(f: (i: number) => T): T[] => Array.from({ length: N }, (_, i) => f(i + 1));
const meses = ["2026-09", "2026-10"];
const escola = {
  "escola.anos": () => [{ id: 1, designacao: "2026/2027", inicio: "2026-09-01", fim: "2027-06-01", corrente: 1, alunos: N }],
  "escola.turmas": () => [{ id: 7, ano_lectivo_id: 1, classe: "7.ª classe", turma: "A", propina: 1000, ativo: 1, alunos: N }],
};

type Caso = {
  ecra: () => VNode;
  respostas: Record<string, (p: any) => unknown>;
  /** The list's rows in the page. */
  linhas: string;
  /** A text only the row `i` (from 1) shows. */
  texto: (i: number) => string;
  /** What the row `i` ends with (a running balance). */
  fim?: (i: number) => string;
  /** What a printed page carries: every row, or the window (the screen prints its list apart). */
  impresso: "todas" | "janela";
  /** Its rows open on a click: the keys go from row to row. */
  teclas?: boolean;
};

const casos: [string, Caso][] = [
  ["the accounting journal", {
    ecra: () => <Contabilidade />, linhas: ".cartao tbody tr", texto: (i) => `FT A/${i}$`, impresso: "todas",
    respostas: { "contabilidade.lancamentos": () => ({
      linhas: cada((i) => ({ data: "2026-03-14", diario: "Vendas", documento: `FT A/${i}$`, conta: "31.1", descricao: "Venda", debito: 1000, credito: 0 })),
      balancete: [], debito: 0, credito: 0, equilibrado: true,
    }) },
  }],
  ["the e-invoicing submissions", {
    ecra: () => <FacturacaoElectronica />, linhas: ".fe-tabela tbody tr", texto: (i) => `FT A/${i}$`, impresso: "todas",
    respostas: {
      "fe.estado": () => ({ ativo: true, ambiente: "HML", contagem: [], series_agt: [] }),
      "fe.envios": () => cada((i) => ({ documento_id: i, numero_doc: `FT A/${i}$`, data_emissao: "2026-03-14", entidade_nome: "Cliente", total: 1000, estado: "VALIDO" })),
    },
  }],
  // Each row's balance is the running one, over the rows above it drawn or not.
  ["the cash flow, with its running balance", {
    ecra: () => <Tesouraria />, linhas: "table[aria-label=Movimentos] tbody tr", texto: (i) => `Movimento ${i}$`, fim: (i) => dinheiro(i * 100), impresso: "todas", teclas: true,
    respostas: { "tesouraria.fluxo": () => ({
      saldo_inicial: 0,
      movimentos: cada((i) => ({ chave: `T${i}`, data: "2026-03-14", documento: `D${i}`, descricao: `Movimento ${i}$`, conta: "Caixa", tipo: "ENTRADA", valor: 100, origem: "TESOURARIA" })),
    }) },
  }],
  ["the vehicles", {
    ecra: () => <Viaturas />, linhas: ".tabela tbody tr", texto: (i) => `LV-${i}$`, impresso: "todas", teclas: true,
    respostas: { "oficina.viaturas": () => cada((i) => ({ id: i, matricula: `LV-${i}$`, marca: "Toyota", cliente: "Cliente", km: i, ordens: 0 })) },
  }],
  ["the school's fee grid", {
    ecra: () => <Escola consulta="" />, linhas: "tr[data-aluno]", texto: (i) => `Aluno ${i}$`, impresso: "todas",
    respostas: { ...escola, "escola.propinas": () => ({
      alunos: N, meses, avencas_por_facturar: [], total_linhas: N, totais: { em_divida: 0, meses_por_facturar: 0, pago: 0 },
      linhas: cada((i) => ({ matricula_id: i, entidade_id: i, nome: `Aluno ${i}$`, turma: "7.ª classe A", estado: "ACTIVA", desconto: 0, celulas: [], em_divida: 0 })),
    }) },
  }],
  ["the school's debtors, printed apart", {
    ecra: () => <Escola consulta="vista=devedores" />, linhas: ".tabela-devedores tbody tr", texto: (i) => `Aluno ${i}$`, impresso: "janela",
    respostas: { ...escola, "escola.devedores": () => ({
      ano_lectivo_id: 1, total: N * 1000,
      turmas: [{ turma_id: 7, turma: "7.ª classe A", total: N * 1000, alunos: cada((i) => ({ entidade_id: i, nome: `Aluno ${i}$`, meses: 1, desde: "2026-09", valor: 1000 })) }],
    }) },
  }],
  ["a current-account statement", {
    ecra: () => <Extrato entidade_id={1} grupo="VENDAS" fechar={() => {}} />, linhas: "table[aria-label=Extracto] tbody tr", texto: (i) => `FT A/${i}$`, impresso: "todas",
    respostas: { "contas.extrato": () => ({
      entidade: { nome: "Cliente" }, pendente: 0, credito: 0, saldo: 0,
      movimentos: cada((i) => ({ data_emissao: "2026-03-14", numero_doc: `FT A/${i}$`, origem: "DOCUMENTO", debito: 1000, credito: 0, saldo: i * 1000 })),
    }) },
  }],
];

const raiz = usarRaiz();
usarEcra(600);
beforeEach(() => {
  limparConsultas();
  for (const k of Object.keys(respostas)) delete respostas[k];
  // A table's body starts where the list starts, and moves up as the page scrolls.
  vi.spyOn(HTMLTableSectionElement.prototype, "getBoundingClientRect").mockImplementation(() =>
    ({ top: TOPO - scrollY, bottom: 0, left: 0, right: 0, width: 0, height: 0, x: 0, y: TOPO - scrollY, toJSON: () => ({}) }));
  // The page holds the whole list, and scrolls as a browser's does: its offset, then its scroll event.
  vi.spyOn(document.documentElement, "scrollHeight", "get").mockReturnValue(TOPO + N * LINHA);
  vi.spyOn(window, "scrollTo").mockImplementation(((o: ScrollToOptions) => {
    document.documentElement.scrollTop = o.top ?? 0;
    dispatchEvent(new Event("scroll"));
  }) as typeof scrollTo);
  vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this.tagName === "TR" ? LINHA : 0;
  });
  // A row's height as the list window measures it: its border box.
  vi.spyOn(HTMLTableRowElement.prototype, "getBoundingClientRect").mockImplementation(() =>
    ({ top: 0, bottom: LINHA, left: 0, right: 0, width: 0, height: LINHA, x: 0, y: 0, toJSON: () => ({}) }) as DOMRect);
});
afterEach(() => vi.restoreAllMocks());

it.each(casos)("%s: the rows in the page stay few at the top and deep down; a print carries what it should", async (_nome, caso) => {
  Object.assign(respostas, caso.respostas);
  await act(() => render(caso.ecra(), raiz()));
  const linhas = () => [...document.querySelectorAll<HTMLTableRowElement>(caso.linhas)].filter((tr) => !tr.classList.contains("tabela-mais"));
  const linha = (i: number) => linhas().find((tr) => tr.textContent!.includes(caso.texto(i)));
  const mostra = (i: number) => !!linha(i);
  await esperarQue(() => linhas().length > 0);
  expect(linhas().length).toBeLessThan(POUCAS);
  expect(mostra(1)).toBe(true);

  await rolarPagina(TOPO + (N - 10) * LINHA);
  expect(linhas().length).toBeLessThan(POUCAS);
  expect([mostra(N - 5), mostra(N), mostra(1)]).toEqual([true, true, false]);
  if (caso.fim) expect(linha(N)!.textContent!.endsWith(caso.fim(N))).toBe(true);

  if (caso.teclas) {
    await rolarPagina(0);
    const tecla = (key: string) => act(() => { document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true })); });
    linhas()[0].focus();
    await tecla("End");
    await tecla("ArrowUp");
    expect(document.activeElement!.textContent).toContain(caso.texto(N - 1));
    expect(linhas().length).toBeLessThan(POUCAS);
  }

  await act(() => dispatchEvent(new Event("beforeprint")));
  if (caso.impresso === "todas") {
    expect(linhas()).toHaveLength(N);
    expect(linhas().every((tr, i) => tr.textContent!.includes(caso.texto(i + 1)))).toBe(true);
  } else expect(linhas().length).toBeLessThan(POUCAS);
  await act(() => dispatchEvent(new Event("afterprint")));
  expect(linhas().length).toBeLessThan(POUCAS);
});

it("the school's debtors in many classes, read as a long answer: a class far from the view draws none of its rows", async () => {
  const TURMAS = 100, POR_TURMA = 10, CARTAO = (POR_TURMA + 2) * LINHA;
  Object.assign(respostas, escola, { "escola.devedores": () => ({
    ano_lectivo_id: 1, total: TURMAS * POR_TURMA * 1000,
    turmas: Array.from({ length: TURMAS }, (_, k) => ({
      turma_id: k + 1, turma: `Turma ${k + 1}`, total: POR_TURMA * 1000,
      alunos: Array.from({ length: POR_TURMA }, (_, i) => ({ entidade_id: k * POR_TURMA + i + 1, nome: `Aluno ${k + 1}.${i + 1}$`, meses: 1, desde: "2026-09", valor: 1000 })),
    })),
  }) });
  // Each class's table starts where its card stands in the page. Each look at where a list is, and each
  // change of a table's sticking titles, is noted in order.
  const vez: ("ler" | "mudar")[] = [];
  vi.spyOn(HTMLTableSectionElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    vez.push("ler");
    const k = Number(this.closest("section")?.getAttribute("aria-label")?.replace("Turma ", "") ?? 1) - 1;
    const top = TOPO + k * CARTAO - scrollY;
    return { top, bottom: top, left: 0, right: 0, width: 0, height: 0, x: 0, y: top, toJSON: () => ({}) };
  });
  // Nothing around the lists clips or scrolls: they scroll with the page, whose top the titles stick to.
  vi.spyOn(window, "getComputedStyle").mockReturnValue({ overflowX: "visible", overflowY: "visible" } as CSSStyleDeclaration);
  const classes = Object.getPrototypeOf(document.body.classList) as DOMTokenList;
  const alternar = classes.toggle;
  vi.spyOn(classes, "toggle").mockImplementation(function (this: DOMTokenList, token: string, sim?: boolean) {
    if (token === "rola-na-pagina" && this.contains(token) !== sim) vez.push("mudar");
    return alternar.call(this, token, sim);
  });
  vi.spyOn(document.documentElement, "scrollHeight", "get").mockReturnValue(TOPO + TURMAS * CARTAO);
  longas.length = 0;
  await act(() => render(<Escola consulta="vista=devedores" />, raiz()));
  const linhas = () => document.querySelectorAll(".tabela-devedores tbody tr:not(.tabela-mais)");
  const mostra = (texto: string) => [...linhas()].some((tr) => tr.textContent!.includes(texto));
  await esperarQue(() => linhas().length > 0);
  // A whole school's debtors are read as a long answer.
  expect(longas).toEqual(["escola.devedores"]);
  // The classes are drawn a few at a time, never all in one drawing.
  await esperarQue(() => document.querySelectorAll(".tabela-devedores").length === TURMAS);
  // The tables' titles stick with the page, each table changed once. A drawing changes its tables together,
  // after each of its lists looked where it is: a change between two lists' looks would have the page laid out
  // again for each list.
  expect(document.querySelectorAll(".tabela-devedores.rola-na-pagina")).toHaveLength(TURMAS);
  const vezes: { v: "ler" | "mudar"; n: number }[] = [];
  for (const v of vez) {
    if (vezes.at(-1)?.v === v) vezes.at(-1)!.n++;
    else vezes.push({ v, n: 1 });
  }
  const mudancas = vezes.filter((x) => x.v === "mudar");
  expect(mudancas.reduce((s, x) => s + x.n, 0)).toBe(TURMAS);
  expect(mudancas.length).toBeGreaterThan(1);
  vezes.forEach((x, i) => x.v === "mudar" && expect(vezes[i - 1].n).toBeGreaterThanOrEqual(x.n));
  expect(linhas().length).toBeLessThan(POUCAS);
  expect(mostra("Aluno 1.1$")).toBe(true);
  await rolarPagina(TOPO + (TURMAS - 1) * CARTAO);
  await esperarQue(() => mostra(`Aluno ${TURMAS}.${POR_TURMA}$`));
  expect(linhas().length).toBeLessThan(POUCAS);
  expect(mostra("Aluno 1.1$")).toBe(false);
});
