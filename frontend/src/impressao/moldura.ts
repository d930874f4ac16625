// A long printout built in a page of its own (public/impressao.html): in a
// browser, a frame of the page, sandboxed, so the browser gives it a process
// of its own; in the desktop window, whose frames share the page's process,
// a web view of the window's own, never shown, in a process of its own too
// (src/janela/folhas_impressao.cpp), spoken to through the window's bridge.
// The sheet's hundred thousand rows (over a million nodes) live there. The
// page only writes the rows' HTML and sends it; its collector never walks the
// printout in the page's thread, and the sheet goes whole, process and all,
// once it is printed.
import { comandoJanela, naJanela } from "../transporte/chamar";

/** A call of `desenharEmFatias` with at least this many rows given as their HTML is read in the frame. */
export const LINHAS_NA_MOLDURA = 10_000;

/** At most this many slices of rows sent and not yet read by the frame. */
const EM_CAMINHO = 2;

/**
 * At most this much of the rows' HTML (in the string's characters) in one message to the desktop window's sheet:
 * the bridge copies a message whole in the page's thread, then in the window's, in one go each (a slice of 5,000
 * rows of the stock list, a mebibyte of HTML, held each for 15-70 ms, on top of the rows' writing).
 */
export const HTML_POR_MENSAGEM_NA_JANELA = 256 * 1024;

/** How long the frame may take to say it is ready once loaded, and at all, in ms. */
const ESPERA_DEPOIS_DE_CARREGADA = 3000;
const ESPERA_TOTAL = 20_000;
/** How long the frame may take to answer a message once ready, in ms (a slice of rows on a slow till takes a second). */
const SEM_RESPOSTA = 120_000;

/** The frame a printout is built in. */
export interface Moldura {
  /** At most this many characters of rows' HTML in one `linhas` (a row longer than that goes alone); none: no bound. */
  readonly htmlPorMensagem?: number;
  /** Sends rows (HTML) for the place `lugar` of the sheet (an element of the tag `etiqueta`); resolves when
   *  the frame has read them, and before that once the frame is no more than EM_CAMINHO slices behind. */
  linhas(lugar: number, etiqueta: string, html: string, n: number, lidas: (n: number) => void): Promise<void>;
  /** Waits until every slice sent is read. */
  lidas(): Promise<void>;
  /** Puts the sheet together from its frame (`html`, each place marked) and the rows read. */
  montar(html: string): Promise<void>;
  /** Prints the sheet from the frame; resolves once the print dialog is done with. */
  imprimir(): Promise<void>;
  /** Takes the frame away. */
  retirar(): void;
}

export type AbrirMoldura = () => Promise<Moldura | null>;

/** Set once a frame did not answer: the page builds its printouts itself from then on. */
let semMoldura = false;

/** A message to the sheet's page; resolves once that page has done it (for "imprimir": once printed). */
type Falar = (m: { tipo: string; [campo: string]: unknown }) => Promise<void>;

/**
 * Opens the sheet's page: the window's in the desktop window, else a frame;
 * null when the window will not open one, or the frame does not say it is
 * ready in time (a browser that will not run it): the printout is then built
 * in the page.
 */
export const abrirMoldura: AbrirMoldura = async () => {
  if (semMoldura || typeof document === "undefined") return null;
  if (naJanela()) return abrirNaJanela();
  const frame = document.createElement("iframe");
  // Scripts and the print dialog only: an origin of its own (no storage, no reach into the page).
  frame.setAttribute("sandbox", "allow-scripts allow-modals");
  frame.setAttribute("aria-hidden", "true");
  frame.tabIndex = -1;
  frame.className = "moldura-impressao";
  frame.src = "/impressao.html";
  // Who waits for an answer of each kind, the first first: the frame answers every message, in order.
  const respostas: { tipo: string; resolver: () => void; largar: () => void }[] = [];
  const ouvir = (e: MessageEvent) => {
    if (e.source !== frame.contentWindow || typeof e.data !== "object" || e.data === null) return;
    const i = respostas.findIndex((r) => r.tipo === e.data.tipo);
    if (i >= 0) respostas.splice(i, 1)[0].resolver();
  };
  // An answer that never comes (the frame's process gone) fails the printout instead of holding it for ever;
  // but for the print's (`semLimite`): the dialog stays open as long as the user takes.
  const proxima = (tipo: string, semLimite = false) =>
    new Promise<void>((resolve, reject) => {
      const limite = semLimite ? undefined : setTimeout(() => {
        const i = respostas.indexOf(espera);
        if (i < 0) return;
        respostas.splice(i, 1);
        reject(new Error("A folha de impressão deixou de responder. Tente imprimir de novo."));
      }, SEM_RESPOSTA);
      const espera = { tipo, resolver: () => (clearTimeout(limite), resolve()), largar: () => clearTimeout(limite) };
      respostas.push(espera);
    });
  addEventListener("message", ouvir);
  const retirar = () => {
    removeEventListener("message", ouvir);
    for (const r of respostas.splice(0)) r.largar();
    frame.remove();
  };
  const pronta = proxima("pronta");
  let desistir: () => void = () => {};
  const tempo = new Promise<null>((resolve) => {
    const total = setTimeout(() => resolve(null), ESPERA_TOTAL);
    frame.addEventListener("load", () => setTimeout(() => resolve(null), ESPERA_DEPOIS_DE_CARREGADA), { once: true });
    desistir = () => clearTimeout(total);
  });
  document.body.appendChild(frame);
  const ok = await Promise.race([pronta.then(() => true, () => false), tempo]);
  desistir();
  if (!ok) {
    semMoldura = true;
    retirar();
    return null;
  }
  const falar: Falar = (m) => {
    const resposta = proxima(RESPOSTA_DA_MOLDURA[m.tipo], m.tipo === "imprimir");
    frame.contentWindow?.postMessage(m, "*");
    return resposta;
  };
  return sobre(falar, retirar);
};

/** The kind of the frame's answer to each kind of message. */
const RESPOSTA_DA_MOLDURA: Record<string, string> = { estilo: "estilo", linhas: "linhas", montar: "montada", imprimir: "impressa" };

/** The window's sheet: opened by the window, which hands it the messages and prints it. */
async function abrirNaJanela(): Promise<Moldura | null> {
  let folha: number;
  try {
    folha = Number(await comandoJanela("impressao.abrir", {}));
  } catch {
    return null;
  }
  const falar: Falar = async (m) => {
    if (m.tipo === "imprimir") await comandoJanela("impressao.imprimir", { folha });
    else {
      // The rows go beside the message: the window hands them on as they are.
      const { html, ...mensagem } = m;
      await comandoJanela("impressao.mensagem", typeof html === "string" ? { folha, mensagem, html } : { folha, mensagem });
    }
  };
  return sobre(falar, () => void comandoJanela("impressao.fechar", { folha }).catch(() => {}), HTML_POR_MENSAGEM_NA_JANELA);
}

/** The printout's side of a sheet's page spoken to with `falar`: the page's style goes first. */
async function sobre(falar: Falar, retirar: () => void, htmlPorMensagem?: number): Promise<Moldura> {
  try {
    await falar({ tipo: "estilo", css: estiloDaPagina(), titulo: document.title });
  } catch (e) {
    retirar();
    throw e;
  }
  const aLer: Promise<unknown>[] = [];
  return {
    htmlPorMensagem,
    async linhas(lugar, etiqueta, html, n, lidas) {
      aLer.push(falar({ tipo: "linhas", lugar, etiqueta, html, n }).then(() => lidas(n)));
      while (aLer.length > EM_CAMINHO) await aLer.shift();
    },
    async lidas() {
      while (aLer.length) await aLer.shift();
    },
    montar: (html) => falar({ tipo: "montar", html }),
    imprimir: () => falar({ tipo: "imprimir" }),
    retirar,
  };
}

/** The page's own style sheets as text: the frame draws the sheet with them. */
function estiloDaPagina(): string {
  let css = "";
  for (const folha of Array.from(document.styleSheets)) {
    try {
      for (const regra of Array.from(folha.cssRules)) css += regra.cssText + "\n";
    } catch {
      // A sheet from elsewhere cannot be read; the application's are its own.
    }
  }
  return css;
}
