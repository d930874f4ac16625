// @vitest-environment happy-dom
// Lists longer than one answer of the server: 5 006 customers (the server
// gives at most 2 000 a call) and 20 018 articles; the screens show, select,
// export and change all of them, never the first page as if it were all.
import { render } from "preact";
import { act } from "preact/test-utils";
import { beforeEach, expect, it, vi } from "vitest";
import { ultimaLinha, usarRaiz } from "./raiz";

// Rows shaped as `entidades.listar` and `artigos.listar` answer them.
const CLIENTES = Array.from({ length: 5006 }, (_, i) => ({
  id: i + 1, tipo: "C", nome: i ? `Cliente ${String(i).padStart(4, "0")}` : "Consumidor Final", nif: i ? `5417${String(i).padStart(6, "0")}` : "999999999",
  telefone: null, email: null, endereco: null, localidade: "Luanda", provincia: null, ativo: 1, saldo: i % 2 ? 1_000 : 0, credito: 0,
}));
const ARTIGOS = Array.from({ length: 20_018 }, (_, i) => ({
  id: i + 1, referencia: `R${i + 1}`, descricao: `Artigo ${String(i + 1).padStart(5, "0")}`, codigo_barras: null, familia: null, tipo: "P", ativo: 1,
  taxa_pct: 14, custo_medio: 500, preco1: 877, preco1_iva: 1_000, stock: 3, qtd_minima: 0, controla_stock: 1, unidade: "UN", composto: 0, controla_lote: 0, foto: null,
}));

const pedidos: { metodo: string; params: any }[] = [];
let retidas = false;
const portas: (() => void)[] = [];
const soltar = () => { retidas = false; portas.splice(0).forEach((p) => p()); };
vi.mock("../src/transporte/chamar", async (original) => ({
  ...(await original<typeof import("../src/transporte/chamar")>()),
  // The server's caps: 2 000 customers a call, `limite` (500 when absent) articles, 5 000 ids in a bulk change.
  // A page is asked by position or after the row `apos` (the lists' order is the ids'); one held back
  // (`retidas`) waits for `soltar`.
  chamar: vi.fn(async (metodo: string, params: any) => {
    pedidos.push({ metodo, params });
    if (params?.apos && retidas) await new Promise<void>((r) => portas.push(r));
    const inicio = params?.apos ? params.apos.id : Math.max(0, Number(params?.inicio) || 0);
    if (metodo === "tabelas") return { familias: [], unidades: [], taxas: [{ id: 1, percentagem: 14, descricao: "IVA 14%" }], ramo: "comercio" };
    if (metodo === "entidades.listar") return CLIENTES.slice(inicio, inicio + Math.min(params?.limite ?? 2000, 2000));
    if (metodo === "artigos.listar") {
      const limite = params?.limite ?? 500;
      return limite < 0 ? ARTIGOS.slice(inicio) : ARTIGOS.slice(inicio, inicio + limite);
    }
    if (metodo === "artigos.lote") {
      if (params.ids.length > 5000) throw new Error("De uma vez, no máximo 5 000 artigos.");
      return { alterados: params.ids.length };
    }
    if (metodo === "entidades.lote") return { alterados: params.ids.length };
    return null;
  }),
}));
const exportado = vi.hoisted(() => ({ linhas: [] as unknown[][] }));
vi.mock("../src/ui/exportar", async (original) => ({
  ...(await original<typeof import("../src/ui/exportar")>()),
  exportar_excel: vi.fn(async (_nome: string, linhas: unknown[][]) => { exportado.linhas = linhas; }),
}));

const { setSessao } = await import("../src/estado/sessao");
const { toasts } = await import("../src/ui/toasts");
const { limparConsultas } = await import("../src/estado/consultas");
const { default: Entidades } = await import("../src/ecras/entidades/Entidades");
const { default: Artigos } = await import("../src/ecras/catalogo/Artigos");

const raizDoTeste = usarRaiz();
beforeEach(() => {
  pedidos.length = 0;
  soltar();
  limparConsultas();
  setSessao({ id: 1, login: "gestor", permissoes: ["artigos.editar", "artigos.criar"] });
});
const esperar = async (f: () => boolean) => {
  for (let i = 0; i < 500 && !f(); i++) await act(() => new Promise((r) => setTimeout(r, 10)));
  expect(f()).toBe(true);
};
const botao = (texto: string) => [...document.querySelectorAll("button")].find((b) => b.textContent?.trim() === texto)!;
// The list is whole: no row says the rest is coming.
const inteira = (raiz: HTMLElement) => esperar(() => !!raiz.querySelector("tbody tr") && !raiz.querySelector(".tabela-mais"));
const marcarTodos = async (raiz: HTMLElement) => {
  const todos = raiz.querySelector<HTMLInputElement>('input[aria-label="Seleccionar todos"]')!;
  await act(() => { todos.click(); });
};

it("os clientes são todos: a lista, a folha de cálculo e a selecção", async () => {
  const raiz = raizDoTeste();
  await act(() => render(<Entidades params={{ tipo: "C" }} />, raiz));
  await inteira(raiz);
  expect(await ultimaLinha(raiz)).toContain("Cliente 5005");
  await act(() => { botao("Excel").click(); });
  await esperar(() => exportado.linhas.length > 0);
  const linhas = exportado.linhas.slice(1);
  expect(linhas.length).toBe(5006);
  expect(linhas.reduce((a, l: any) => a + l[7].kz, 0)).toBe(2503 * 1_000);
  await marcarTodos(raiz);
  expect(raiz.textContent).toContain("5005 seleccionado(s)");
  await act(() => { botao("Desactivar").click(); });
  await esperar(() => pedidos.some((p) => p.metodo === "entidades.lote"));
  expect(pedidos.filter((p) => p.metodo === "entidades.lote").flatMap((p) => p.params.ids).length).toBe(5005);
});

it("subir 10 % a todos os artigos muda os 20 018, aos lotes que o servidor aceita", async () => {
  const raiz = raizDoTeste();
  await act(() => render(<Artigos />, raiz));
  await inteira(raiz);
  expect(await ultimaLinha(raiz)).toContain("Artigo 20018");
  await marcarTodos(raiz);
  expect(raiz.textContent).toContain("20018 seleccionado(s)");
  await act(() => { botao("Ajustar preços").click(); });
  const pct = document.querySelector<HTMLInputElement>("#lt-pct")!;
  pct.value = "10";
  await act(() => { pct.dispatchEvent(new Event("input", { bubbles: true })); });
  await act(() => { botao("Aplicar").click(); });
  await esperar(() => toasts.value.some((t: any) => String(t.texto ?? t.mensagem ?? t.msg ?? JSON.stringify(t)).includes("20018 artigo(s) alterado(s).")));
  const lotes = pedidos.filter((p) => p.metodo === "artigos.lote");
  expect(lotes.every((p) => p.params.ids.length <= 5000 && p.params.accao === "preco" && p.params.percentagem === 10)).toBe(true);
  expect(new Set(lotes.flatMap((p) => p.params.ids)).size).toBe(20_018);
});

// Drawn from the first page: while the rest comes by key the screen says so, and the spreadsheet, the
// print and "select all" wait for the whole list.
it.each([
  ["clientes", "entidades.listar", () => <Entidades params={{ tipo: "C" }} />, "Cliente 5005", ["Excel", "Imprimir"]],
  ["artigos", "artigos.listar", () => <Artigos />, "Artigo 20018", ["Excel"]],
] as const)("%s: as primeiras linhas antes do resto, que vem por chave", async (_nome, metodo, ecra, ultima, botoes) => {
  const raiz = raizDoTeste();
  retidas = true;
  await act(() => render(ecra(), raiz));
  await esperar(() => !!raiz.querySelector("tbody tr") && portas.length === 1);
  expect(raiz.querySelector('[role="status"]')?.textContent).toMatch(/A carregar o resto da lista… 500 /);
  expect(raiz.querySelector(".tabela-mais")?.textContent).toBe("A mostrar 500: o resto da lista está a chegar…");
  for (const b of botoes) expect(botao(b).disabled).toBe(true);
  expect(raiz.querySelector<HTMLInputElement>('input[aria-label="Seleccionar todos"]')!.disabled).toBe(true);
  // The first page of 500 rows, then each page after the last row come.
  const listas = pedidos.filter((p) => p.metodo === metodo).map((p) => p.params);
  expect(listas[0]).toMatchObject({ limite: 500 });
  expect(listas[0].apos).toBeUndefined();
  expect(listas[1].apos).toMatchObject({ id: 500 });
  soltar();
  await inteira(raiz);
  expect(await ultimaLinha(raiz)).toContain(ultima);
  expect(raiz.querySelector('[role="status"]')).toBeNull();
  for (const b of botoes) expect(botao(b).disabled).toBe(false);
});
