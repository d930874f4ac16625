// A long answer read in a worker (transporte/chamada_longa): a list, or an
// object's long lists, come back a piece at a time, whole and in order; where the worker fails, the page's
// own call answers (and forgets a refused door token, as it always does);
// inside the desktop window no worker is started.
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { type Mensagem, type Pedido, type Resposta, VALORES_POR_PEDACO, valoresDe } from "../src/transporte/chamada_longa.worker";
import { respostaReal } from "./respostas";

const token = "ab".repeat(16);
let mensagens: Mensagem[] = [];
let workers = 0;

let terminados = 0;

// Runs the worker's own `responder` in this thread, each message handed over in a turn of its own.
class WorkerFalso {
  onmessage: ((e: { data: Resposta }) => void) | null = null;
  onerror: ((e: { message: string }) => void) | null = null;
  constructor() {
    workers++;
  }
  postMessage(pedido: Pedido) {
    void import("../src/transporte/chamada_longa.worker").then(({ responder }) =>
      responder(pedido, (m) => {
        mensagens.push(m);
        setTimeout(() => this.onmessage?.({ data: { id: pedido.id, m } }));
      }));
  }
  terminate() {
    terminados++;
  }
}

async function carregar(hash: string) {
  vi.resetModules();
  vi.stubGlobal("location", { hash, pathname: "/", search: "" });
  vi.stubGlobal("history", { replaceState: () => {} });
  const chamar = await import("../src/transporte/chamar");
  chamar.lerTokenDaPorta();
  return { chamar, ...(await import("../src/transporte/chamada_longa")) };
}

beforeEach(() => {
  mensagens = [];
  workers = 0;
  terminados = 0;
  const guardado: Record<string, string> = {};
  vi.stubGlobal("sessionStorage", { getItem: (k: string) => guardado[k] ?? null, setItem: (k: string, v: string) => void (guardado[k] = v), removeItem: (k: string) => void delete guardado[k] });
  vi.stubGlobal("localStorage", { getItem: () => null, setItem: () => {}, removeItem: () => {} });
  vi.stubGlobal("Worker", WorkerFalso);
});
afterEach(() => vi.unstubAllGlobals());

it("a long list comes back from the worker a piece at a time, whole and in order", async () => {
  const linhas = Array.from({ length: 25_001 }, (_, i) => ({ chave: `A${i}`, total: i }));
  const pedidos: unknown[] = [];
  vi.stubGlobal("fetch", async (url: string, init: any) => (pedidos.push([url, init.headers.Authorization, JSON.parse(init.body)]), new Response(JSON.stringify(linhas))));
  const { chamarLonga } = await carregar(`#token=${token}`);
  expect(await chamarLonga("relatorios.vendas", { agrupar: "artigo" })).toEqual(linhas);
  expect(workers).toBe(1);
  expect(pedidos).toEqual([["/janela/rpc", `Bearer ${token}`, { method: "relatorios.vendas", params: { agrupar: "artigo" } }]]);
  const pedacos = mensagens.flatMap((m) => ("pedaco" in m ? [m.pedaco.length] : []));
  expect(pedacos.length).toBeGreaterThan(1);
  expect(Math.max(...pedacos)).toBeLessThan(linhas.length / 2);
});

it("an object's long lists come back a piece at a time, whole and in order, with the rest of the object", async () => {
  // The purchase suggestion of the real answer's shape, thousands of lines long.
  const real = respostaReal<{ linhas: any[] }>("compras.sugestao");
  const sugestao = { ...real, linhas: Array.from({ length: 7_671 }, (_, i) => ({ ...real.linhas[0], artigo_id: i + 1, referencia: `R${i}` })) };
  vi.stubGlobal("fetch", async () => new Response(JSON.stringify(sugestao)));
  const { chamarLonga } = await carregar(`#token=${token}`);
  expect(await chamarLonga("compras.sugestao", { dias: 30, cobertura: 15 })).toEqual(sugestao);
  const pedacos = mensagens.flatMap((m) => ("pedaco" in m ? [[m.campo, m.pedaco.length] as const] : []));
  expect(pedacos.length).toBeGreaterThan(1);
  expect(pedacos.every(([campo, n]) => campo === "linhas" && n < sugestao.linhas.length / 2)).toBe(true);
  // The end carries the object's other members, not its long list again.
  const fim = mensagens.at(-1) as { valor: Record<string, unknown> };
  expect(fim.valor).toEqual({ cobertura: real.cobertura, dias: real.dias });
});

it("a few items holding many values are handed over in pieces of a bounded number of values, not of items", async () => {
  // A school's debtors: 48 classes of 120 pupils, every class a single item.
  const aluno = (t: number, i: number) => ({ entidade_id: t * 1000 + i, nome: `Aluno ${t}.${i}`, telefone: "923000000", meses: 3, desde: "2026-01", valor: 45_000 });
  const devedores = { total: 1, turmas: Array.from({ length: 48 }, (_, t) => ({ turma_id: t, turma: `T${t}`, total: 1, alunos: Array.from({ length: 120 }, (_, i) => aluno(t, i)) })) };
  vi.stubGlobal("fetch", async () => new Response(JSON.stringify(devedores)));
  const { chamarLonga } = await carregar(`#token=${token}`);
  expect(await chamarLonga("escola.devedores", { ano_letivo_id: 1 })).toEqual(devedores);
  const pedacos = mensagens.flatMap((m) => ("pedaco" in m ? [m.pedaco] : []));
  expect(pedacos.length).toBeGreaterThan(1);
  expect(Math.max(...pedacos.map((p) => valoresDe(p)))).toBeLessThanOrEqual(VALORES_POR_PEDACO);
});

it("the pages of a list read one after another, or at once, go to one worker, each answer to its own call, and it ends once idle", async () => {
  const pagina = (apos: number) => Array.from({ length: 200 }, (_, i) => ({ id: apos + i + 1 }));
  vi.stubGlobal("fetch", async (_: string, init: any) => new Response(JSON.stringify(pagina(JSON.parse(init.body).params.apos))));
  const { chamarLonga, WORKER_OCIOSO_MS } = await carregar(`#token=${token}`);
  // The idle worker's end, kept to be run by the test.
  const fins: (() => void)[] = [];
  const real = globalThis.setTimeout;
  vi.stubGlobal("setTimeout", (f: () => void, ms?: number) => (ms === WORKER_OCIOSO_MS ? (fins.push(f), 0) : real(f, ms)));
  expect(await chamarLonga("stock.listar", { apos: 0 })).toEqual(pagina(0));
  expect(await chamarLonga("stock.listar", { apos: 200 })).toEqual(pagina(200));
  expect(await Promise.all([chamarLonga("stock.listar", { apos: 400 }), chamarLonga("stock.listar", { apos: 600 })])).toEqual([pagina(400), pagina(600)]);
  expect(workers).toBe(1);
  expect(terminados).toBe(0);
  fins.at(-1)!();
  expect(terminados).toBe(1);
  // The next call starts another.
  expect(await chamarLonga("stock.listar", { apos: 800 })).toEqual(pagina(800));
  expect(workers).toBe(2);
});

it("where the worker fails, the page's own call answers: its error, and a refused door token forgotten", async () => {
  const pedidos = vi.fn(async () => new Response(JSON.stringify({ erro: "Sessão da janela inválida." }), { status: 401 }));
  vi.stubGlobal("fetch", pedidos);
  const { chamarLonga } = await carregar(`#token=${token}`);
  await expect(chamarLonga("relatorios.vendas", {})).rejects.toThrow("Sessão da janela inválida.");
  expect(workers).toBe(1);
  expect(pedidos).toHaveBeenCalledTimes(2);
  // A reload of the tab no longer finds the token.
  expect((await carregar("")).chamar.naPorta()).toBe(false);
});

it("inside the desktop window the bridge answers and no worker starts", async () => {
  const invocar = vi.fn(async () => [{ chave: "A1" }]);
  vi.stubGlobal("window", { mercalo: { invocar } });
  const { chamarLonga } = await carregar("");
  expect(await chamarLonga("relatorios.vendas", { agrupar: "artigo" })).toEqual([{ chave: "A1" }]);
  expect(invocar).toHaveBeenCalledWith("rpc", { method: "relatorios.vendas", params: { agrupar: "artigo" } });
  expect(workers).toBe(0);
});
