// The page's side of the sealed channel against the vectors shared with the
// server, on both paths: the browser's own cryptography and the script library.
import { readFileSync } from "node:fs";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ITERACOES, PREFIXO_SAL, ROTULO_PEDIDO, ROTULO_RESPOSTA, abrir, derivarChave, selar } from "../src/transporte/canal";
import { deBase64, paraBase64 } from "../src/util/base64";
import { descricaoAparelho } from "../src/transporte/aparelho";

const vetores = JSON.parse(readFileSync(`${process.cwd()}/../tests/dados/canal_vetores.json`, "utf8"));
const formas = ["nativa", "script"] as const;

describe("vectores partilhados do canal", () => {
  it("constantes iguais às do servidor", () => {
    expect([PREFIXO_SAL, ROTULO_PEDIDO, ROTULO_RESPOSTA, ITERACOES]).toEqual([
      vetores.prefixo_sal, vetores.rotulo_pedido, vetores.rotulo_resposta, vetores.iteracoes,
    ]);
    expect(new TextEncoder().encode(ROTULO_PEDIDO)).toHaveLength(22);
    expect(new TextEncoder().encode(ROTULO_RESPOSTA)).toHaveLength(24);
  });

  for (const forma of formas) {
    it.each(vetores.derivacao.map((d: any) => [d.chave_rede, d]))(`derivação (${forma}) de «%s»`, async (_, d: any) => {
      const k = await derivarChave(d.chave_rede, d.sal, forma);
      expect(paraBase64(k)).toBe(d.chave_canal_base64);
    });

    it(`selagem e abertura (${forma})`, async () => {
      for (const v of vetores.selagem) {
        const chave = deBase64(v.chave_canal_base64);
        const nonce = deBase64(v.nonce_base64);
        const rotulo = v.rotulo === "pedido" ? ROTULO_PEDIDO : ROTULO_RESPOSTA;
        const c = await selar(chave, nonce, new TextEncoder().encode(v.claro), rotulo, forma);
        expect(paraBase64(c)).toBe(v.envelope.c);
        const claro = await abrir(chave, nonce, deBase64(v.envelope.c), rotulo, forma);
        expect(new TextDecoder().decode(claro)).toBe(v.claro);
        const outro = rotulo === ROTULO_PEDIDO ? ROTULO_RESPOSTA : ROTULO_PEDIDO;
        await expect(abrir(chave, nonce, deBase64(v.envelope.c), outro, forma)).rejects.toBeDefined();
      }
    });
  }
});

describe("descrição do aparelho", () => {
  it.each([
    ["Mozilla/5.0 (Linux; Android 14) AppleWebKit Chrome/120 Mobile Safari/537", 0, "Chrome · Android"],
    ["Mozilla/5.0 (Windows NT 10.0) Chrome/120 Safari/537 Edg/120", 0, "Edge · Windows"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15) Version/17 Safari/605", 5, "Safari · iPad"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15) Version/17 Safari/605", 0, "Safari · Mac"],
    ["Mozilla/5.0 (X11; Linux x86_64; rv:120) Gecko Firefox/120", 0, "Firefox · Linux"],
    ["curl/8", 0, "browser · browser"],
  ])("%s", (ua, toque, d) => expect(descricaoAparelho(ua, toque)).toBe(d));
});

// The browser's chamar against a fake server answering with the vectors' key.
describe("chamar no browser", () => {
  const chaveB64 = vetores.derivacao[0].chave_canal_base64;
  const chave = deBase64(chaveB64);
  let guardado: Record<string, string>;
  let eventos: string[];

  beforeEach(() => {
    guardado = {};
    eventos = [];
    vi.stubGlobal("localStorage", {
      getItem: (k: string) => guardado[k] ?? null,
      setItem: (k: string, v: string) => (guardado[k] = v),
      removeItem: (k: string) => delete guardado[k],
    });
    vi.stubGlobal("window", { dispatchEvent: (e: Event) => eventos.push(e.type), isSecureContext: true });
    vi.stubGlobal("location", { hash: "", pathname: "/", search: "" });
    vi.stubGlobal("navigator", { userAgent: "Mozilla/5.0 (X11; Linux x86_64) Chrome/120", maxTouchPoints: 0 });
    vi.stubGlobal("Event", class { constructor(public type: string) {} });
  });
  afterEach(() => vi.unstubAllGlobals());

  const registo = (extra = {}) =>
    (guardado["mercalo.web"] = JSON.stringify({ base: "", sal: "s", chave: chaveB64, posto: 2, token: "T".repeat(24), versao: "1.4.2", ...extra }));

  async function responder(body: string, corpo: (pedido: any) => any, estado = 200) {
    const env = JSON.parse(body);
    let claro: any;
    try {
      claro = JSON.parse(new TextDecoder().decode(await abrir(chave, deBase64(env.n), deBase64(env.c), ROTULO_PEDIDO)));
    } catch {
      return new Response(JSON.stringify({ ok: false }), { status: 401 });
    }
    const r = corpo(claro);
    if (r.selar === false) return new Response(JSON.stringify(r.corpo), { status: estado });
    const nonce = new Uint8Array(12).fill(7);
    const c = await selar(chave, nonce, new TextEncoder().encode(JSON.stringify(r)), ROTULO_RESPOSTA);
    return new Response(JSON.stringify({ n: paraBase64(nonce), c: paraBase64(c) }), { status: estado });
  }

  it("pedido selado com os campos na ordem, resposta aberta; posto.selecionar muda o posto", async () => {
    const { chamar } = await import("../src/transporte/chamar");
    registo();
    let pedido: any;
    vi.stubGlobal("fetch", async (url: string, init: any) => {
      expect(url).toBe("/rpc");
      expect(init.cache).toBe("no-store");
      return responder(init.body, (p) => {
        pedido = p;
        return { id: p.id, ok: true, dados: { id: 5 } };
      });
    });
    expect(await chamar("posto.selecionar", { id: 5 })).toEqual({ id: 5 });
    expect(Object.keys(pedido)).toEqual(["token", "posto", "metodo", "params", "descricao_posto", "t", "id"]);
    expect(pedido.id).toMatch(/^[A-Za-z0-9_-]{22}$/);
    expect(JSON.parse(guardado["mercalo.web"]).posto).toBe(5);
  });

  it("resposta de outro pedido recusada sem desfazer a ligação", async () => {
    const { chamar } = await import("../src/transporte/chamar");
    registo();
    vi.stubGlobal("fetch", async (_: string, init: any) => responder(init.body, () => ({ id: "outro", ok: true, dados: 1 })));
    await expect(chamar("auth.sessao")).rejects.toThrow("A resposta do servidor não corresponde ao pedido.");
    expect(guardado["mercalo.web"]).toBeDefined();
  });

  it("500 com erro, 500 sem erro, 401 desfaz a ligação", async () => {
    const { chamar } = await import("../src/transporte/chamar");
    registo();
    vi.stubGlobal("fetch", async () => new Response(JSON.stringify({ ok: false, erro: "Falhou." }), { status: 500 }));
    await expect(chamar("auth.sessao")).rejects.toThrow("Falhou.");
    vi.stubGlobal("fetch", async () => new Response("{}", { status: 500 }));
    await expect(chamar("auth.sessao")).rejects.toThrow("Erro do servidor (500).");
    vi.stubGlobal("fetch", async () => new Response("{}", { status: 401 }));
    await expect(chamar("auth.sessao")).rejects.toThrow("Chave de rede inválida.");
    expect(guardado["mercalo.web"]).toBeUndefined();
    expect(eventos).toContain("mercalo:desligado");
  });

  it("rede.* falha logo, sem pedido; sem registo pede a ligação", async () => {
    const { chamar } = await import("../src/transporte/chamar");
    const fetch = vi.fn();
    vi.stubGlobal("fetch", fetch);
    await expect(chamar("rede.estado")).rejects.toThrow("Esta função só existe na aplicação instalada no computador servidor.");
    await expect(chamar("auth.sessao")).rejects.toThrow("Este aparelho ainda não está ligado ao servidor Mercalo.");
    expect(fetch).not.toHaveBeenCalled();
    expect(eventos).toEqual(["mercalo:desligado"]);
  });

  it("emparelhar: chave com espaços, posto 2.7 → 2, token mantido; chave errada não grava", async () => {
    const { emparelhar, numeroDoPosto } = await import("../src/transporte/chamar");
    expect([0, -3, "x", 2.7, "4"].map(numeroDoPosto)).toEqual([1, 1, 1, 2, 4]);
    const d = vetores.derivacao[0];
    registo({ token: "guardado-token-000000000", chave: "xx" });
    const servidor = async (url: string, init: any) => {
      if (url === "/rede/info") return new Response(JSON.stringify({ sal: d.sal, versao: "1.4.2" }));
      return responder(init.body, (p) => ({ id: p.id, ok: true, dados: { empresa: "Loja Teste" } }));
    };
    vi.stubGlobal("fetch", servidor);
    expect(await emparelhar(`  ${d.chave_rede}  `, 2.7)).toEqual({ empresa: "Loja Teste", versao: "1.4.2" });
    const r = JSON.parse(guardado["mercalo.web"]);
    expect(r).toMatchObject({ base: "", sal: d.sal, chave: d.chave_canal_base64, posto: 2, token: "guardado-token-000000000" });
    delete guardado["mercalo.web"];
    await expect(emparelhar("outra chave", 1)).rejects.toThrow("Chave de rede errada. Confirme-a no servidor, em Configurações → Rede.");
    expect(guardado["mercalo.web"]).toBeUndefined();
    vi.stubGlobal("fetch", async () => new Response(JSON.stringify({ versao: "1.0" })));
    await expect(emparelhar("k", 1)).rejects.toThrow("versão antiga");
  });
});

describe("porta do browser deste computador", () => {
  const token = "ab".repeat(32);
  let sessao: Record<string, string>;
  let local: Record<string, string>;
  let endereco: string;
  const armazem = (m: Record<string, string>) => ({
    getItem: (k: string) => m[k] ?? null,
    setItem: (k: string, v: string) => void (m[k] = v),
    removeItem: (k: string) => void delete m[k],
  });
  // A page load: the module afresh, the address as the browser has it.
  const carregar = async (hash: string) => {
    vi.resetModules();
    vi.stubGlobal("location", { hash, pathname: "/", search: "" });
    const m = await import("../src/transporte/chamar");
    m.lerTokenDaPorta();
    return m;
  };
  beforeEach(() => {
    sessao = {};
    local = {};
    endereco = "";
    vi.stubGlobal("sessionStorage", armazem(sessao));
    vi.stubGlobal("localStorage", armazem(local));
    vi.stubGlobal("window", { dispatchEvent: () => true });
    vi.stubGlobal("history", { replaceState: (_: unknown, __: string, u: string) => void (endereco = u) });
  });
  afterEach(() => vi.unstubAllGlobals());

  it("o token sobrevive ao recarregamento do separador, fora do endereço e do armazenamento local; um token recusado não fica", async () => {
    let m = await carregar(`#token=${token}`);
    expect(m.naPorta()).toBe(true);
    expect(endereco).toBe("/");
    m = await carregar("#/pos");
    expect(m.comoJanela()).toBe(true);
    expect(local).toEqual({});
    const cabecalhos: string[] = [];
    vi.stubGlobal("fetch", async (_: string, init: any) => {
      cabecalhos.push(init.headers.Authorization);
      return new Response("null");
    });
    await m.chamar("auth.sessao");
    expect(cabecalhos).toEqual([`Bearer ${token}`]);
    vi.stubGlobal("fetch", async () => new Response(JSON.stringify({ erro: "Sessão da janela inválida." }), { status: 401 }));
    await expect(m.chamar("auth.sessao")).rejects.toThrow("Sessão da janela inválida.");
    expect((await carregar("#/pos")).naPorta()).toBe(false);
  });

  it("uma exportação na porta é uma transferência do browser, nunca um ficheiro escrito pelo servidor", async () => {
    const m = await carregar(`#token=${token}`);
    const pedidos = vi.fn(async () => new Response(JSON.stringify({ ficheiro: "/home/caixa/.bash_profile" })));
    vi.stubGlobal("fetch", pedidos);
    const transferidos: { nome: string; tipo: string; texto: string }[] = [];
    const blobs = new Map<string, Blob>();
    vi.stubGlobal("URL", {
      createObjectURL: (b: Blob) => (blobs.set(`blob:${blobs.size}`, b), `blob:${blobs.size - 1}`),
      revokeObjectURL: () => {},
    });
    const clicados: Promise<void>[] = [];
    vi.stubGlobal("document", {
      body: { appendChild: () => {} },
      createElement: () => {
        const a: any = { remove: () => {} };
        a.click = () => {
          const b = blobs.get(a.href)!;
          clicados.push(b.text().then((texto) => void transferidos.push({ nome: a.download, tipo: b.type, texto })));
        };
        return a;
      },
    });
    expect(await m.chamar("sistema.exportar", { nome: "vendas.csv", conteudo: "a;b" })).toEqual({
      ficheiro: "Transferências / vendas.csv",
    });
    expect(await m.chamar("sistema.exportarBinario", { nome: "livro.xlsx", base64: "UEsDBA==" })).toEqual({
      ficheiro: "Transferências / livro.xlsx",
    });
    // A workbook written in the page goes to the download as its bytes, with no Base64 on the way,
    // a long one handed over a mebibyte at a time.
    expect(await m.exportarBinario("ano.xlsx", Uint8Array.of(0x50, 0x4b, 5, 6))).toEqual({ ficheiro: "Transferências / ano.xlsx" });
    const copiados: number[] = [];
    vi.stubGlobal("Blob", class extends Blob {
      constructor(partes: BlobPart[], opcoes?: BlobPropertyBag) {
        super(partes, opcoes);
        for (const p of partes) if (p instanceof Uint8Array) copiados.push(p.length);
      }
    });
    const grande = Uint8Array.from({ length: (3 << 20) + 5 }, (_, i) => (i * 7) & 0xff);
    await m.exportarBinario("grande.xlsx", grande);
    expect(copiados.reduce((a, n) => a + n, 0)).toBe(grande.length);
    expect(Math.max(...copiados)).toBe(1 << 20);
    const chegado = await blobs.get(`blob:${blobs.size - 1}`)!.arrayBuffer();
    expect(Buffer.from(chegado).equals(Buffer.from(grande))).toBe(true);
    await Promise.all(clicados);
    expect(transferidos.filter((t) => t.nome !== "grande.xlsx")).toEqual([
      { nome: "vendas.csv", tipo: "text/csv;charset=utf-8", texto: "a;b" },
      { nome: "livro.xlsx", tipo: "application/octet-stream", texto: "PK\x03\x04" },
      { nome: "ano.xlsx", tipo: "application/octet-stream", texto: "PK\x05\x06" },
    ]);
    expect(pedidos).not.toHaveBeenCalled();
  });

  it("chamarDeNovo repete com os mesmos parâmetros a chamada sem resposta, e só essa", async () => {
    const m = await carregar(`#token=${token}`);
    const corpos: string[] = [];
    let perder = 2;
    vi.stubGlobal("fetch", async (_: string, init: any) => {
      corpos.push(init.body);
      if (perder-- > 0) throw new TypeError("Failed to fetch");
      return new Response(JSON.stringify({ documento: { id: 7 } }));
    });
    const params = { tipo: "FR", idempotencia: "venda-1" };
    expect(await m.chamarDeNovo("documentos.emitir", params, [0, 0, 0])).toEqual({ documento: { id: 7 } });
    expect(corpos).toHaveLength(3);
    expect(new Set(corpos).size).toBe(1);
    expect(JSON.parse(corpos[0]).params).toEqual(params);

    corpos.length = 0;
    vi.stubGlobal("fetch", async (_: string, init: any) => {
      corpos.push(init.body);
      return new Response(JSON.stringify({ erro: "Valor pago insuficiente." }), { status: 400 });
    });
    await expect(m.chamarDeNovo("documentos.emitir", params, [0, 0, 0])).rejects.toThrow("Valor pago insuficiente.");
    expect(corpos).toHaveLength(1);

    corpos.length = 0;
    vi.stubGlobal("fetch", async (_: string, init: any) => {
      corpos.push(init.body);
      throw new TypeError("Failed to fetch");
    });
    await expect(m.chamarDeNovo("documentos.emitir", params, [0, 0])).rejects.toThrow("Sem ligação ao Mercalo deste computador.");
    expect(corpos).toHaveLength(3);
  });
});
