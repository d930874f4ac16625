// The desktop window's bridge in pieces (src/janela/ponte.js, the script the
// window puts into its pages, run here against a fake window): a long answer
// is put together whole from its pieces, taken one message at a time; bytes go
// out in pieces of at most a mebibyte of Base64 whose joined text is the
// bytes'; a workbook exported from the window names its upload in the call.
import { readFileSync } from "node:fs";
import { afterEach, expect, it, vi } from "vitest";

const fonte = readFileSync(new URL("../../src/janela/ponte.js", import.meta.url), "utf8");

type Mensagem = { cmd: string; args: any };

/** The bridge as the window's page has it, over `responder` (the window's side): the messages sent, and at most one unanswered at a time. */
function ponte(responder: (m: Mensagem) => unknown) {
  const mensagens: Mensagem[] = [];
  let emCurso = 0;
  let maisEmCurso = 0;
  const janela: any = {
    webkit: {
      messageHandlers: {
        mercalo: {
          postMessage(m: Mensagem) {
            const copia = structuredClone(m);
            mensagens.push(copia);
            maisEmCurso = Math.max(maisEmCurso, ++emCurso);
            // Each answer comes in a turn of its own, as the window's messages do.
            return new Promise((ok, falha) =>
              setTimeout(() => {
                emCurso--;
                try {
                  ok(structuredClone(responder(copia)));
                } catch (e) {
                  falha(e);
                }
              }),
            );
          },
        },
      },
    },
  };
  new Function("window", fonte)(janela);
  return { mercalo: janela.mercalo, mensagens, maisEmCurso: () => maisEmCurso };
}

afterEach(() => vi.unstubAllGlobals());

it("puts a long answer together from its pieces, in order, one message at a time", async () => {
  const longo = "ção".repeat(3);
  // The value: a list whose third item was long (its own pieces), an object's members in two runs, a long string.
  const esperado = {
    linhas: [{ id: 1 }, { id: 2 }, { nomes: ["a", "b", "c"], total: 7 }, { id: 4 }],
    mapa: JSON.parse('{"__proto__":1,"x":[1,2]}'),
    texto: longo,
    vazia: [],
  };
  const pecas = [
    { c: [], campos: { linhas: [], mapa: {} } },
    { c: ["linhas"], itens: [{ id: 1 }, { id: 2 }, {}] },
    { c: ["linhas", 2], campos: { nomes: [] } },
    { c: ["linhas", 2, "nomes"], itens: ["a", "b"] },
    { c: ["linhas", 2, "nomes"], itens: ["c"] },
    { c: ["linhas", 2], campos: { total: 7 } },
    { c: ["linhas"], itens: [{ id: 4 }] },
    { c: ["mapa"], campos: JSON.parse('{"__proto__":1}') },
    { c: ["mapa"], campos: { x: [1, 2] } },
    { c: [], campos: { texto: "" } },
    { c: ["texto"], texto: longo.slice(0, 4) },
    { c: ["texto"], texto: longo.slice(4) },
    { c: [], campos: { vazia: [] } },
  ].map((p) => JSON.stringify(p));
  const { mercalo, mensagens, maisEmCurso } = ponte((m) => {
    if (m.cmd === "rpc") return { esqueleto: {}, pecas: pecas.length, resposta: 7 };
    if (m.cmd === "rpc.peca" && m.args.resposta === 7) return pecas.shift();
    throw new Error("mensagem inesperada " + m.cmd);
  });
  const valor = await mercalo.invocar("rpc", { method: "stock.listar", params: null });
  expect(JSON.stringify(valor)).toBe(JSON.stringify(esperado));
  expect(Object.getPrototypeOf(valor.mapa)).toBe(Object.prototype);
  expect(Object.keys(valor.mapa)).toEqual(["__proto__", "x"]);
  expect(mensagens.map((m) => m.cmd)).toEqual(["rpc", ...Array(13).fill("rpc.peca")]);
  expect(maisEmCurso()).toBe(1);
});

it.each([
  ["a whole list", ["[1,2]", '[3,"x"]'], [1, 2, 3, "x"]],
  ["a long string", ["ab", "ç"], "abç"],
])("puts together %s sent as the value itself", async (_, partes, esperado) => {
  const raiz = Array.isArray(esperado) ? [] : "";
  const pecas = partes.map((p) => JSON.stringify(Array.isArray(raiz) ? { c: [], itens: JSON.parse(p) } : { c: [], texto: p }));
  const { mercalo } = ponte((m) => (m.cmd === "rpc" ? { esqueleto: raiz, pecas: pecas.length, resposta: 1 } : pecas.shift()));
  expect(await mercalo.invocar("rpc", {})).toEqual(esperado);
});

it("reads a short answer from its text, and a refusal fails the call", async () => {
  const { mercalo } = ponte((m) => {
    if (m.args.method === "posto.obter") throw new Error("Sessão inválida. Inicie sessão novamente.");
    return '{"a":[1,"b"]}';
  });
  expect(await mercalo.invocar("rpc", { method: "empresa.obter", params: null })).toEqual({ a: [1, "b"] });
  await expect(mercalo.invocar("rpc", { method: "posto.obter", params: null })).rejects.toThrow("Sessão inválida.");
});

it("sends bytes in pieces of at most a mebibyte of Base64 whose joined text is the bytes'", async () => {
  const bytes = new Uint8Array(2.5 * 1048576 + 7).map((_, i) => (i * 7919) % 256);
  const { mercalo, mensagens } = ponte((m) => String(m.args.envio === 0 ? 5 : m.args.envio));
  expect(await mercalo.enviarBytes(bytes)).toBe(5);
  expect(mensagens.map((m) => m.args.envio)).toEqual([0, 5, 5, 5]);
  expect(mensagens.every((m) => m.cmd === "envio.juntar" && m.args.base64.length <= 1048576)).toBe(true);
  expect(Buffer.from(mensagens.map((m) => m.args.base64).join(""), "base64").equals(Buffer.from(bytes))).toBe(true);

  const vazio = ponte(() => "9");
  expect(await vazio.mercalo.enviarBytes(new Uint8Array())).toBe(9);
  expect(vazio.mensagens).toEqual([{ cmd: "envio.juntar", args: { envio: 0, base64: "" } }]);
});

it("sends bytes with the engine's own Base64 where it has one, in the same pieces", async () => {
  const bytes = new Uint8Array(1.2 * 1048576).map((_, i) => (i * 31) % 256);
  const propria = vi.fn(function (this: Uint8Array) {
    return Buffer.from(this.buffer, this.byteOffset, this.byteLength).toString("base64");
  });
  Object.defineProperty(Uint8Array.prototype, "toBase64", { value: propria, configurable: true, writable: true });
  try {
    const { mercalo, mensagens } = ponte((m) => String(m.args.envio === 0 ? 2 : m.args.envio));
    expect(await mercalo.enviarBytes(bytes)).toBe(2);
    expect(propria).toHaveBeenCalledTimes(2);
    expect(mensagens.map((m) => m.args.base64.length)).toEqual([1048576, Math.ceil((bytes.length - (3 << 18)) / 3) * 4]);
    expect(Buffer.from(mensagens.map((m) => m.args.base64).join(""), "base64").equals(Buffer.from(bytes))).toBe(true);
  } finally {
    delete (Uint8Array.prototype as any).toBase64;
  }
});

it("exports a workbook from the window as an upload that the call names", async () => {
  const { mercalo, mensagens } = ponte((m) => {
    if (m.cmd === "envio.juntar") return "3";
    if (m.args.params?.nome === "cheio.xlsx") throw new Error("Não foi possível gravar /x/cheio.xlsx: No space left on device");
    return JSON.stringify({ ficheiro: "/home/loja/Transferências/Mercalo/vendas.xlsx" });
  });
  vi.stubGlobal("window", { mercalo });
  vi.resetModules();
  const { exportarBinario, ErroChamada } = await import("../src/transporte/chamar");
  const bytes = new Uint8Array([80, 75, 3, 4, 255]);
  expect(await exportarBinario("vendas.xlsx", bytes)).toEqual({ ficheiro: "/home/loja/Transferências/Mercalo/vendas.xlsx" });
  expect(mensagens).toEqual([
    { cmd: "envio.juntar", args: { envio: 0, base64: "UEsDBP8=" } },
    { cmd: "rpc", args: { method: "sistema.exportarBinario", params: { nome: "vendas.xlsx" }, envios: { base64: 3 } } },
  ]);
  const falha = exportarBinario("cheio.xlsx", bytes);
  await expect(falha).rejects.toBeInstanceOf(ErroChamada);
  await expect(falha).rejects.toThrow("No space left on device");
});
