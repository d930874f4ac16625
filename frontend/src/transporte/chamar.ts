// `chamar`: the one call function of every screen. Inside the desktop window
// it goes through the window's bridge; on the browser door of this computer
// (a page opened with #token=...) it posts the window's command to
// /janela/rpc; in a browser on the shop's network it is sealed with the
// channel key of the pairing record and posted to /rpc.
import { aleatorios, deBase64, paraBase64, paraBase64url } from "../util/base64";
import { blobEmFatias, ceder } from "../util/fatias";
import { descricaoAparelho } from "./aparelho";
import { ROTULO_PEDIDO, ROTULO_RESPOSTA, abrir, derivarChave, selar } from "./canal";

/**
 * The desktop window's bridge (src/janela/ponte.js): a command's value, long
 * ones taken a piece at a time; bytes sent a piece at a time, answered with
 * the number of the upload that an "rpc" names in its `envios`.
 */
type Ponte = { invocar(cmd: string, args: unknown): Promise<unknown>; enviarBytes(bytes: Uint8Array): Promise<number> };
declare global {
  interface Window {
    mercalo?: Ponte;
  }
}

export class ErroChamada extends Error {}
/** The call went out but no answer came back: the server may or may not have done it. */
export class SemResposta extends ErroChamada {}

export const naJanela = (): boolean => typeof window !== "undefined" && !!window.mercalo;

// The browser door's token: read from the address, which then forgets it, and
// kept in this tab's session storage, so that a reload of the tab (or the POS
// it shows) carries on. Never in local storage nor in the address, so another
// tab or a later browser session does not hold it.
let tokenPorta: string | null = null;
const CHAVE_PORTA = "mercalo.porta";

export function lerTokenDaPorta(): void {
  const m = /(?:^#|&)token=([0-9a-fA-F]{16,})/.exec(location.hash);
  if (!m) {
    try {
      tokenPorta = sessionStorage.getItem(CHAVE_PORTA);
    } catch {
      tokenPorta = null;
    }
    return;
  }
  tokenPorta = m[1];
  try {
    sessionStorage.setItem(CHAVE_PORTA, tokenPorta);
  } catch {
    /* storage refused: the token lives in memory only */
  }
  history.replaceState(null, "", location.pathname + location.search);
}
/** A token the door refuses (the program started again with a new one) is not kept for the next reload. */
function esquecerTokenDaPorta(): void {
  try {
    sessionStorage.removeItem(CHAVE_PORTA);
  } catch {
    /* ignored */
  }
}
export const naPorta = (): boolean => tokenPorta !== null;
/** The desktop window or the browser door: the page plays the window's part. */
export const comoJanela = (): boolean => naJanela() || naPorta();

/** A step of the window's bridge; its failure is the page's ErroChamada. */
async function naPonte<T>(passo: (p: Ponte) => Promise<T>): Promise<T> {
  try {
    return await passo(window.mercalo!);
  } catch (e) {
    throw new ErroChamada(typeof e === "string" ? e : (e as Error)?.message || "Erro desconhecido");
  }
}

/** A command of the desktop window (or of the browser door, which plays its part); its failure is an ErroChamada. */
export async function comandoJanela(cmd: string, args: unknown): Promise<unknown> {
  if (naJanela()) return naPonte((p) => p.invocar(cmd, args));
  const { estado, corpo } = await pedirAPorta(tokenPorta!, cmd, args);
  if (estado === 401) esquecerTokenDaPorta();
  if (estado !== 200) throw new ErroChamada(corpo?.erro || "Erro desconhecido");
  return corpo;
}

/** Posts the window's command to the browser door with `token`: the answer's status and body. */
async function pedirAPorta(token: string, cmd: string, args: unknown): Promise<{ estado: number; corpo: any }> {
  let r: Response;
  try {
    r = await fetch(`/janela/${cmd}`, {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
      body: JSON.stringify(args ?? {}),
      cache: "no-store",
    });
  } catch {
    throw new SemResposta("Sem ligação ao Mercalo deste computador.");
  }
  try {
    return { estado: r.ok ? 200 : r.status, corpo: await r.json() };
  } catch {
    throw new SemResposta(`O servidor respondeu de forma inesperada (${r.status}).`);
  }
}

// ---- pairing record ---------------------------------------------------------

export type Registo = { base: string; sal: string; chave: string; posto: number; token: string; versao: string };
const CHAVE_REGISTO = "mercalo.web";
export const EVENTO_DESLIGADO = "mercalo:desligado";

export function lerRegisto(): Registo | null {
  try {
    const r = JSON.parse(localStorage.getItem(CHAVE_REGISTO) || "null");
    if (!r || typeof r !== "object" || !r.chave || !r.token) return null;
    return r as Registo;
  } catch {
    return null;
  }
}

function gravarRegisto(r: Registo): void {
  try {
    localStorage.setItem(CHAVE_REGISTO, JSON.stringify(r));
  } catch {
    /* storage refused: the device stays unpaired */
  }
}

const desligado = () => window.dispatchEvent(new Event(EVENTO_DESLIGADO));

export function esquecerRegisto(): void {
  try {
    localStorage.removeItem(CHAVE_REGISTO);
  } catch {
    /* ignored */
  }
  desligado();
}

/** The workstation number as stored: the whole part, at least 1 (1 when not a number). */
export function numeroDoPosto(v: unknown): number {
  const n = Math.trunc(Number(v));
  return Number.isFinite(n) && n >= 1 ? n : 1;
}

class FalhaEmparelhamento extends ErroChamada {}

const SEM_LIGACAO =
  "Sem ligação ao servidor Mercalo. Confirme que este aparelho está na rede da loja e que o servidor está ligado.";

/** Seals one call with the record's key and posts it to base + "/rpc"; `descricao` names this device to the server. */
export async function selarEEnviar(reg: Registo, metodo: string, params: unknown,
  descricao = descricaoAparelho(navigator.userAgent, navigator.maxTouchPoints || 0)): Promise<unknown> {
  const chave = deBase64(reg.chave);
  const id = paraBase64url(aleatorios(16));
  const pedido = {
    token: reg.token,
    posto: reg.posto,
    metodo,
    params: params === undefined ? null : params,
    descricao_posto: descricao,
    t: Date.now(),
    id,
  };
  const nonce = aleatorios(12);
  const c = await selar(chave, nonce, new TextEncoder().encode(JSON.stringify(pedido)), ROTULO_PEDIDO);
  let r: Response;
  try {
    r = await fetch(`${reg.base}/rpc`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ v: 2, n: paraBase64(nonce), c: paraBase64(c) }),
      cache: "no-store",
    });
  } catch {
    throw new SemResposta(SEM_LIGACAO);
  }
  let corpo: any;
  try {
    corpo = await r.json();
  } catch {
    throw new SemResposta(`O servidor respondeu de forma inesperada (${r.status}).`);
  }
  if (r.status === 401) throw new FalhaEmparelhamento(corpo?.erro || "Chave de rede inválida.");
  if (!corpo || typeof corpo.n !== "string" || typeof corpo.c !== "string")
    throw new ErroChamada(corpo?.erro || `Erro do servidor (${r.status}).`);
  let claro: Uint8Array;
  try {
    claro = await abrir(chave, deBase64(corpo.n), deBase64(corpo.c), ROTULO_RESPOSTA);
  } catch {
    throw new FalhaEmparelhamento("A resposta do servidor não abre com a chave deste aparelho.");
  }
  const resposta = JSON.parse(new TextDecoder().decode(claro));
  if (resposta.id !== id) throw new ErroChamada("A resposta do servidor não corresponde ao pedido.");
  if (!resposta.ok) throw new ErroChamada(resposta.erro || "Erro desconhecido");
  return resposta.dados;
}

/** Pairs this browser with the server of `base` (same origin by default). */
export async function emparelhar(
  chaveRede: string,
  posto: unknown,
  base = "",
): Promise<{ empresa: unknown; versao: string }> {
  let info: any;
  try {
    const r = await fetch(`${base}/rede/info`, { cache: "no-store" });
    info = await r.json();
  } catch {
    throw new ErroChamada("Sem ligação ao servidor Mercalo.");
  }
  if (!info || !info.sal)
    throw new ErroChamada(
      "O servidor tem uma versão antiga do Mercalo (sem rede cifrada). Actualize o servidor.",
    );
  const chave = await derivarChave(chaveRede, String(info.sal));
  const anterior = lerRegisto();
  const reg: Registo = {
    base,
    sal: String(info.sal),
    chave: paraBase64(chave),
    posto: numeroDoPosto(posto),
    token: anterior?.token || paraBase64url(aleatorios(18)),
    versao: String(info.versao ?? ""),
  };
  let estado: any;
  try {
    estado = await selarEEnviar(reg, "setup.estado", null);
  } catch (e) {
    if (e instanceof FalhaEmparelhamento)
      throw new ErroChamada("Chave de rede errada. Confirme-a no servidor, em Configurações → Rede.");
    throw e;
  }
  gravarRegisto(reg);
  return { empresa: estado?.empresa ?? null, versao: reg.versao };
}

// ---- device-local helpers ---------------------------------------------------

export function descarregar(nome: string, dados: BlobPart, tipo = "application/octet-stream"): void {
  const url = URL.createObjectURL(new Blob([dados], { type: tipo }));
  const a = document.createElement("a");
  a.href = url;
  a.download = nome;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

// An export in a browser: the browser's download, in its downloads folder.
function transferir(nome: string, dados: BlobPart, tipo?: string): { ficheiro: string } {
  descarregar(nome, dados, tipo);
  return { ficheiro: "Transferências / " + nome };
}

/**
 * Saves a binary file (a workbook) as `sistema.exportarBinario` does, without
 * Base64 where none is needed: a browser downloads the bytes as they are;
 * inside the desktop window they cross the bridge a piece at a time and the
 * call names them (the window puts them into its `base64`). Either way they
 * are handed over a slice at a time: a year's workbook is tens of megabytes.
 */
export async function exportarBinario(nome: string, bytes: Uint8Array): Promise<{ ficheiro?: string }> {
  if (!naJanela()) {
    const blob = await blobEmFatias(bytes);
    // The download in a turn of its own, after the last slice's.
    await ceder();
    return transferir(nome, blob);
  }
  const envio = await naPonte((p) => p.enviarBytes(bytes));
  return (await comandoJanela("rpc", { method: "sistema.exportarBinario", params: { nome }, envios: { base64: envio } })) as {
    ficheiro?: string;
  };
}

export function abrirLigacao(url: string): void {
  const w = window.open(url, "_blank", "noopener,noreferrer");
  if (!w) location.href = url;
}

export async function copiar(texto: string): Promise<void> {
  if (window.isSecureContext && navigator.clipboard) {
    try {
      await navigator.clipboard.writeText(texto);
      return;
    } catch {
      throw new ErroChamada("Não foi possível copiar.");
    }
  }
  const t = document.createElement("textarea");
  t.value = texto;
  t.readOnly = true;
  t.style.position = "fixed";
  t.style.opacity = "0";
  document.body.appendChild(t);
  t.select();
  const ok = document.execCommand("copy");
  t.remove();
  if (!ok) throw new ErroChamada("Não foi possível copiar.");
}

// ---- the call ---------------------------------------------------------------

export async function chamar<T = any>(metodo: string, params?: unknown): Promise<T> {
  const p = params === undefined ? null : params;
  // An export from a browser (the door of this computer or a paired one) is
  // the browser's download; only the desktop window writes it through the server.
  if (!naJanela()) {
    if (metodo === "sistema.exportar") {
      const { nome, conteudo } = p as { nome: string; conteudo: string };
      const tipo = /\.csv$/i.test(nome) ? "text/csv;charset=utf-8" : "text/plain;charset=utf-8";
      return transferir(nome, conteudo, tipo) as T;
    }
    if (metodo === "sistema.exportarBinario") {
      const { nome, base64 } = p as { nome: string; base64: string };
      return transferir(nome, deBase64(base64) as BlobPart) as T;
    }
  }
  if (comoJanela()) {
    if (metodo === "partilha.abrir" && naPorta()) {
      abrirLigacao(String((p as any)?.url ?? ""));
      return null as T;
    }
    return (await comandoJanela("rpc", { method: metodo, params: p })) as T;
  }
  if (metodo === "partilha.abrir") {
    abrirLigacao(String((p as any)?.url ?? ""));
    return null as T;
  }
  if (/^(rede|atualizacao|internet)\./.test(metodo))
    throw new ErroChamada("Esta função só existe na aplicação instalada no computador servidor.");
  const reg = lerRegisto();
  if (!reg) {
    desligado();
    throw new ErroChamada("Este aparelho ainda não está ligado ao servidor Mercalo.");
  }
  try {
    const dados = await selarEEnviar(reg, metodo, p);
    if (metodo === "posto.selecionar") {
      const id = Number((dados as any)?.id);
      gravarRegisto({ ...reg, posto: Number.isFinite(id) ? id : reg.posto });
    }
    return dados as T;
  } catch (e) {
    if (e instanceof FalhaEmparelhamento) esquecerRegisto();
    throw e;
  }
}

/**
 * How this page calls, for a worker that makes a call on its behalf: the
 * browser door's token, or the pairing record with this device's description
 * (a worker does not see the whole device); null inside the desktop window,
 * whose bridge only the page reaches, and before pairing.
 */
export type Credencial = { porta: string } | { rede: Registo; descricao: string };
export function credencial(): Credencial | null {
  if (naJanela()) return null;
  if (tokenPorta !== null) return { porta: tokenPorta };
  const rede = lerRegisto();
  return rede && { rede, descricao: descricaoAparelho(navigator.userAgent, navigator.maxTouchPoints || 0) };
}

/**
 * A call of `metodo` made with `c` (in a worker): as `chamar` makes it, but a
 * failure only fails, forgetting nothing (the page's own call does that).
 */
export async function chamarCom<T = any>(c: Credencial, metodo: string, params: unknown): Promise<T> {
  const p = params === undefined ? null : params;
  if ("rede" in c) return (await selarEEnviar(c.rede, metodo, p, c.descricao)) as T;
  const { estado, corpo } = await pedirAPorta(c.porta, "rpc", { method: metodo, params: p });
  if (estado !== 200) throw new ErroChamada(corpo?.erro || "Erro desconhecido");
  return corpo as T;
}

/**
 * A call that carries its own key (so the server does it once however often it
 * arrives): when its answer is lost it is sent again with the same parameters,
 * after each of the waits; other failures, and the last lost answer, fail.
 */
export async function chamarDeNovo<T = any>(metodo: string, params: unknown, esperas = [1000, 2000, 4000]): Promise<T> {
  for (let i = 0; ; i++) {
    try {
      return await chamar<T>(metodo, params);
    } catch (e) {
      if (!(e instanceof SemResposta) || i >= esperas.length) throw e;
      await new Promise((ok) => setTimeout(ok, esperas[i]));
    }
  }
}

/** Fetches a file the server made (browser only). */
export async function buscarFicheiroDoServidor(ficheiro: string): Promise<void> {
  if (comoJanela() || !ficheiro) return;
  const r = await chamar<{ nome: string; base64: string }>("ficheiros.descarregar", { ficheiro });
  descarregar(r.nome, deBase64(r.base64) as BlobPart);
}

export async function reiniciar(): Promise<void> {
  if (naJanela()) {
    await comandoJanela("reiniciar", {});
    return;
  }
  if (naPorta()) {
    await comandoJanela("reiniciar", {});
    // The door opens again on the same port with the same token.
    const token = tokenPorta;
    setTimeout(() => location.replace(`${location.pathname}#token=${token}`), 1500);
    setTimeout(() => location.reload(), 1600);
    return;
  }
  location.reload();
}

export async function imprimirPagina(): Promise<void> {
  if (naJanela() && /Macintosh/.test(navigator.userAgent)) {
    try {
      await comandoJanela("imprimir", {});
      return;
    } catch {
      /* the page prints itself */
    }
  }
  window.print();
}
