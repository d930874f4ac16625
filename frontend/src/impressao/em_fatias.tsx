// Long printouts (thousands of payslips, a bank letter or a debtors list of a
// whole school) built a slice at a time: each slice of rows is drawn into a
// detached element and moved into the hidden print area, and the page gets the
// event loop back between slices, so it keeps answering while a progress
// figure shows how far the printout has gone.
import type { VNode } from "preact";
import { render } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { ceder, FATIA_MS } from "../util/fatias";
import { type AbrirMoldura, abrirMoldura, LINHAS_NA_MOLDURA, type Moldura } from "./moldura";

export { ceder, FATIA_MS };

/** At most this many rows given as elements, and FATIA_MS milliseconds of work, between two yields. */
export const FATIA_LINHAS = 100;
/** At most this many rows given as their HTML between two yields: such a row costs far less than one drawn as elements. */
export const FATIA_LINHAS_HTML = 5000;
/**
 * A printout's slice of work in ms: longer than other work's, for fewer yields
 * and drawings of its progress. The page draws a frame between two slices (a
 * few ms, four times that on a slow till): against slices this long the frames
 * cost a printout a tenth of its time or less.
 */
export const IMPRESSAO_MS = 100;

/** The share of a slice's time the next slice is sized for, at the pace of the last: room for a slower one. */
const ALVO_DA_FATIA = 0.7;

/** The steps of a printout's progress (of 5 %): its screen is drawn again at each step. */
export const PASSOS_DO_PROGRESSO = 20;

/** Thrown when the screen that asked for a printout closes while it is built. */
export class ImpressaoDesistida extends Error {}

/**
 * A row of a printout: its elements, or the HTML of a plain one (a long
 * table's row of text): a slice of such rows is read at once, and no script
 * object stays behind for each of its cells; or a node made already (a copy
 * of a page drawn once, recibos_impressos), put in as it is.
 */
export type LinhaImpressa = VNode | string | Node;

/** A text as HTML, for a row given as its HTML. Most texts of a table hold none of the characters to escape: they
 *  are looked for once. */
export const escapar = (t: string): string =>
  /[&<>]/.test(t) ? t.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") : t;

/** The pieces a slice put at the end of its place, from the first to the last, and how many they are. */
export type Juntada = { primeira: ChildNode; ultima: ChildNode; pecas: number };

/**
 * Draws `linhas` into `onde` (a tbody, a div) a slice at a time, yielding
 * between slices; `feitas(n)` is told every slice drawn. A slice of rows given
 * as HTML is read straight into the end of `onde` in one go (no script object
 * made for any of its rows); one of elements is drawn into a detached element
 * of the same tag and moved in at once; one of nodes goes in as it is. The
 * first slice is small; each next one is sized, at the pace of the one before,
 * to take ALVO_DA_FATIA of `ms`: at most twice as many rows as it, up to
 * `linhas` rows (FATIA_LINHAS_HTML for rows given as HTML), at least one: a
 * payslip costs far more than a list's row.
 * When `continuar` answers false before a slice, it stops with ImpressaoDesistida.
 * `juntadas` is told each slice's pieces as they join `onde` (so they can
 * leave as they came).
 * With `moldura`, rows given as HTML are sent to that frame (moldura.ts) as
 * the rows of its place `lugar` instead of being read here, and `feitas` is
 * told once the frame has read them (a slice holds at most the frame's
 * `htmlPorMensagem` characters of HTML); rows given otherwise are drawn here,
 * as without it, and the two kinds are not mixed in one call.
 */
export async function desenharEmFatias<T>(onde: Element, linhas: readonly T[], linha: (x: T, i: number) => LinhaImpressa, feitas?: (n: number) => void,
  limite: { linhas?: number; ms?: number; continuar?: () => boolean; juntadas?: (j: Juntada) => void; moldura?: { moldura: Moldura; lugar: number } } = {}): Promise<void> {
  const maxMs = limite.ms ?? FATIA_MS;
  let maxLinhas = limite.linhas ?? FATIA_LINHAS;
  let tamanho = Math.min(maxLinhas, 20);
  // Whether this call's rows go to the frame: told by its first slice.
  let naMoldura: boolean | null = limite.moldura ? null : false;
  // The HTML a message to the frame holds at most, and a row written that did not fit the last slice's.
  const htmlPorMensagem = limite.moldura?.moldura.htmlPorMensagem ?? Infinity;
  let deFora: LinhaImpressa | undefined;
  for (let i = 0; i < linhas.length;) {
    if (limite.continuar && !limite.continuar()) throw new ImpressaoDesistida();
    const inicio = performance.now();
    const fatia: LinhaImpressa[] = [];
    for (let html = 0; i < linhas.length && fatia.length < tamanho; i++) {
      const l = deFora ?? linha(linhas[i], i);
      deFora = undefined;
      const n = typeof l === "string" ? l.length : 0;
      if (fatia.length > 0 && html + n > htmlPorMensagem) {
        deFora = l;
        break;
      }
      fatia.push(l);
      html += n;
    }
    const antes = onde.lastChild;
    const soHtml = fatia.every((l) => typeof l === "string");
    naMoldura ??= soHtml;
    // A slice sent to the frame is timed by the writing of its rows and their sending (the bridge copies the
    // message in the page's thread before it answers): the wait for the frame to read them is not the page's work.
    let daPagina: number | null = null;
    if (naMoldura) {
      if (!soHtml) throw new Error("Uma impressão não mistura linhas escritas em HTML com outras.");
      const { moldura, lugar } = limite.moldura!;
      const lidas = moldura.linhas(lugar, onde.tagName, fatia.join(""), fatia.length, (n) => feitas?.(n));
      daPagina = performance.now() - inicio;
      await lidas;
      if (limite.linhas === undefined) maxLinhas = FATIA_LINHAS_HTML;
    } else if (soHtml) {
      onde.insertAdjacentHTML("beforeend", fatia.join(""));
      if (limite.linhas === undefined) maxLinhas = FATIA_LINHAS_HTML;
    } else if (fatia.every((l) => l instanceof Node)) onde.append(...(fatia as Node[]));
    else {
      const solto = document.createElement(onde.tagName);
      render(<>{fatia as VNode[]}</>, solto);
      onde.append(...Array.from(solto.childNodes));
    }
    // Rows sent to the frame are told as it reads them.
    if (!naMoldura) {
      const primeira = antes ? antes.nextSibling : onde.firstChild;
      if (primeira) limite.juntadas?.({ primeira, ultima: onde.lastChild!, pecas: fatia.length });
      feitas?.(fatia.length);
    }
    // The screen drawn again for the progress (a render queued as a microtask) runs here, before the slice is timed:
    // it is part of the slice's task.
    await null;
    const gasto = daPagina ?? performance.now() - inicio;
    // A clock held still (a test's) reads as a quick slice: the slices still stop at their most rows.
    const aEsteRitmo = gasto > 0 ? Math.round((fatia.length * maxMs * ALVO_DA_FATIA) / gasto) : Infinity;
    tamanho = Math.max(1, Math.min(maxLinhas, fatia.length * 2, aEsteRitmo));
    await ceder();
  }
}

/**
 * What builds a printout: says how many rows it will draw (`total`, for the
 * progress), draws its frame into `folha` and its rows with `linhas`.
 */
export type Construtor = (folha: HTMLElement, linhas: <T>(onde: Element, itens: readonly T[], linha: (x: T, i: number) => LinhaImpressa) => Promise<void>,
  total: (n: number) => void) => Promise<void>;

/** Draws a piece that is not a long list (headers, a table's frame) at the end of `onde`; answers its first element. */
export function juntar(onde: Element, peca: VNode): HTMLElement {
  const solto = document.createElement(onde.tagName);
  render(peca, solto);
  const primeiro = solto.firstElementChild as HTMLElement;
  onde.append(...Array.from(solto.childNodes));
  return primeiro;
}

/** At most this many nodes are taken out of a printout between two yields. */
export const NOS_POR_FATIA = 8000;

/** At most this many pieces (rows) drawn by desenharEmFatias are taken out between two yields. */
export const PECAS_POR_FATIA = 2000;

/**
 * Takes `folha` away a slice at a time. The pieces drawn by desenharEmFatias
 * (`juntadas`: each slice's, as it joined the page) go first, the last slice
 * first, whole slices as they were drawn, each piece from the slice's last
 * to its first taken out whole with no look inside: a year's table is a million nodes,
 * and walked from a script they would cost seconds and a script object each.
 * A slice of this work ends once it took out PECAS_POR_FATIA pieces or spent
 * FATIA_MS. Then the rest, at most `limite` nodes in each slice whatever its
 * shape: a piece that holds more (a table of a hundred thousand rows,
 * thousands of payslips) is taken apart from its end, its last pieces that
 * fit the slice first. `feitos(n)` is told the nodes taken out in each of
 * those slices.
 */
export async function retirarEmFatias(folha: Element, limite = NOS_POR_FATIA, feitos?: (n: number) => void, juntadas: Juntada[] = []): Promise<void> {
  while (juntadas.length) {
    const inicio = performance.now();
    let n = 0;
    do {
      const { primeira, ultima, pecas } = juntadas.pop()!;
      for (let x: ChildNode | null = ultima; x;) {
        const antes: ChildNode | null = x === primeira ? null : x.previousSibling;
        x.remove();
        x = antes;
      }
      n += pecas;
    } while (juntadas.length && n < PECAS_POR_FATIA && performance.now() - inicio <= FATIA_MS);
    await ceder();
  }
  // Where the last slice stopped: the piece being taken apart (the sheet is the printout's alone).
  let pai: Node = folha;
  while (folha.lastChild) {
    let resta = limite;
    while (resta > 0) {
      const ultimo = pai.lastChild;
      if (!ultimo) {
        // Emptied: it goes (a node) and the piece above it goes on.
        if (pai === folha) break;
        const acima = pai.parentNode!;
        (pai as ChildNode).remove();
        resta--;
        pai = acima;
        continue;
      }
      const n = nosAte(ultimo, resta);
      if (n <= resta) {
        ultimo.remove();
        resta -= n;
      } else pai = ultimo;
    }
    feitos?.(limite - resta);
    await ceder();
  }
  folha.remove();
}

// The nodes of `no` and all inside it, counted up to `ate` + 1 (past that the count stops).
function nosAte(no: Node, ate: number): number {
  let n = 1;
  let x: Node | null = no.firstChild;
  while (x && n <= ate) {
    n++;
    if (x.firstChild) x = x.firstChild;
    else {
      while (x && x !== no && !x.nextSibling) x = x.parentNode;
      x = x && x !== no ? x.nextSibling : null;
    }
  }
  return n;
}

/**
 * A printout built in slices: `imprimir(construir)` builds it in a page of its
 * own inside the print area (hidden on screen, so nothing is laid out while it
 * grows, and each slice joins the document on its own), opens the print dialog
 * once it is whole and takes it away `ms` later, in slices too. `progresso` is
 * the share of the rows built (0 to 1) while it works, null otherwise; a second
 * start while one works is ignored, and a screen that closes meanwhile stops it
 * without printing.
 * A long list (LINHAS_NA_MOLDURA rows or more given as their HTML) is read in
 * a frame of its own where there is one (`abrir`, moldura.ts): the page keeps
 * only the printout's frame (titles, the table's head and foot), which goes to
 * the frame once whole, with each list's place marked; the frame prints it and
 * goes, process and all.
 */
export function useImpressaoEmFatias(ms = 4000, abrir: AbrirMoldura = abrirMoldura): { progresso: number | null; imprimir: (construir: Construtor) => Promise<void> } {
  const [progresso, setProgresso] = useState<number | null>(null);
  const viva = useRef(true);
  const aCorrer = useRef(false);
  useEffect(() => {
    viva.current = true;
    return () => void (viva.current = false);
  }, []);
  const imprimir = async (construir: Construtor) => {
    if (aCorrer.current) return;
    aCorrer.current = true;
    largarSeleccaoEscondida();
    let area = document.getElementById("print-area");
    if (!area) {
      area = document.createElement("div");
      area.id = "print-area";
      document.body.appendChild(area);
    }
    const folha = document.createElement("div");
    folha.className = "folha-em-fatias";
    area.appendChild(folha);
    // The pieces of each slice drawn, to take them away as they came.
    const juntadas: Juntada[] = [];
    // The frame the long lists are read in, once one asked for it (undefined before, null where there is none).
    let moldura: Moldura | null | undefined;
    let lugares = 0;
    const retirar = () => {
      moldura?.retirar();
      void retirarEmFatias(folha, NOS_POR_FATIA, undefined, juntadas);
    };
    let feitas = 0, total = 0, impressa = false;
    const continuar = () => viva.current;
    const contar = (n: number) => {
      feitas += n;
      // In whole steps of PASSOS_DO_PROGRESSO: the screen that shows it (a list of thousands of rows) is drawn again
      // only when the figure moves a step, twenty times a printout at most.
      if (viva.current) setProgresso(total > 0 ? Math.floor(Math.min(1, feitas / total) * PASSOS_DO_PROGRESSO) / PASSOS_DO_PROGRESSO : 0);
    };
    const desenhar = async <T,>(onde: Element, itens: readonly T[], linha: (x: T, i: number) => LinhaImpressa) => {
      if (moldura === undefined && itens.length >= LINHAS_NA_MOLDURA) {
        moldura = await abrir();
        if (!continuar()) throw new ImpressaoDesistida();
      }
      await desenharEmFatias(onde, itens, linha, contar,
        { continuar, ms: IMPRESSAO_MS, juntadas: (j) => juntadas.push(j), moldura: moldura ? { moldura, lugar: marcarLugar(onde, () => lugares++) } : undefined });
    };
    setProgresso(0);
    try {
      await construir(folha, desenhar, (n) => void (total = n));
      if (!viva.current) return;
      if (moldura) {
        await moldura.lidas();
        if (!viva.current) return;
        await moldura.montar(folha.innerHTML);
        if (!viva.current) return;
        await moldura.imprimir();
      } else {
        // The sheet is whole in the page already (put there by the slices, no render still to come): the dialog
        // opens at once, without the wait a print area drawn by a render needs.
        window.print();
      }
      impressa = true;
      setTimeout(retirar, ms);
    } catch (e) {
      if (!(e instanceof ImpressaoDesistida)) throw e;
    } finally {
      if (!impressa) retirar();
      aCorrer.current = false;
      if (viva.current) setProgresso(null);
    }
  };
  return { progresso, imprimir };
}

/** Marks `onde` as a place whose rows the frame reads (the rows go after the children it has now); its number. */
function marcarLugar(onde: Element, proximo: () => number): number {
  const marcado = onde.getAttribute("data-moldura");
  if (marcado !== null) return Number(marcado);
  const lugar = proximo();
  onde.setAttribute("data-moldura", String(lugar));
  onde.setAttribute("data-moldura-antes", String(onde.childNodes.length));
  return lugar;
}

/**
 * Drops a selection that shows nothing (left where a field was, the sign-in
 * form's password taken away): the browser looks for its place again at every
 * frame, from there through every node after it, the hidden sheet's thousands
 * of pages too. Text the user selected stays.
 */
function largarSeleccaoEscondida(): void {
  const s = document.getSelection?.();
  if (s?.type === "None") s.removeAllRanges();
}

/** The words of a print button while its printout is built: "A preparar… 40 %". */
export const rotuloProgresso = (rotulo: string, progresso: number | null): string =>
  progresso === null ? rotulo : `A preparar… ${Math.floor(progresso * 100)} %`;
