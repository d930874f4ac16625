// The rows of a long table kept in the page: only those near the view, with
// the room of the others above and below them, so that a scroll step or a
// sort costs the same however far down the list the view is. The rows come
// and go as the page (or the box the table scrolls in) scrolls; each is
// measured as it comes, so rows of any height take their own room.
import {
  type VirtualItem, type VirtualizerOptions, Virtualizer, elementScroll, measureElement, observeElementOffset,
  observeElementRect, observeWindowOffset, observeWindowRect, windowScroll,
} from "@tanstack/virtual-core";
import { useLayoutEffect, useReducer, useRef, useState } from "preact/hooks";
import { crescerNoFim } from "./janela_crescer";

/** A row's height until one is measured, in px. */
const ALTURA_ESTIMADA = 36;
/**
 * The rows drawn past each edge of the view. Few: every row drawn is laid out
 * again at each jump and at each page of a list that comes, and the desktop
 * window lays a table out on the page's own thread, without the GPU (ten
 * rows past each edge made a table of 36 rows whose layout and drawing held a
 * deep scroll there 70-100 ms at a time).
 */
const ALEM_DA_VISTA = 5;

/**
 * The box the list scrolls in when it scrolls on its own (a grid with a
 * height of its own); none when the page itself scrolls.
 */
export function caixaQueRola(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const { overflowY } = transbordo(p);
    if ((overflowY === "auto" || overflowY === "scroll") && p.scrollHeight > p.clientHeight) return p;
  }
  return null;
}

// How each box read lets its content overflow, kept until the work of this turn ends: the lists of one
// drawing (a school's 48 classes of debtors) look up through the same boxes, and a computed style read
// afresh for each of them cost that drawing a tenth of a second on a slow till.
let transbordos: Map<Element, { overflowX: string; overflowY: string }> | null = null;
function transbordo(p: Element): { overflowX: string; overflowY: string } {
  if (!transbordos) {
    transbordos = new Map();
    queueMicrotask(() => void (transbordos = null));
  }
  let t = transbordos.get(p);
  if (!t) {
    const { overflowX, overflowY } = getComputedStyle(p);
    transbordos.set(p, (t = { overflowX, overflowY }));
  }
  return t;
}

/**
 * Whether `el` scrolls with the page itself: no box around it clips or scrolls
 * (a box that only scrolls sideways is where its sticky titles stick, too).
 */
function rolaComAPagina(el: HTMLElement): boolean {
  for (let p = el.parentElement; p && p !== document.body; p = p.parentElement) {
    const { overflowX, overflowY } = transbordo(p);
    if (overflowX !== "visible" || overflowY !== "visible") return false;
  }
  return true;
}

type Rolo = HTMLElement | Window;
type Linha = HTMLTableRowElement;

// Where the list's first row starts within what `rolo` scrolls.
function inicioDaLista(corpo: HTMLElement, rolo: Rolo): number {
  const topo = corpo.getBoundingClientRect().top;
  if (rolo instanceof HTMLElement) return topo - rolo.getBoundingClientRect().top - rolo.clientTop + rolo.scrollTop;
  return topo + rolo.scrollY;
}

/**
 * The rows the virtualizer gives that are near the view: none for a list far
 * from it, and none before the list's place is known. For one of many lists
 * on a page, each with its window: a list far down draws no row until the
 * view comes near it (the virtualizer alone draws a few rows of each).
 */
function pertoDaVista(v: Virtualizer<Rolo, Linha>, altura: number, situada: boolean): VirtualItem[] {
  if (!situada) return [];
  const folga = ALEM_DA_VISTA * altura;
  const de = (v.scrollOffset ?? 0) - folga;
  const ate = (v.scrollOffset ?? 0) + (v.scrollRect?.height || v.options.initialRect?.height || 0) + folga;
  return v.getVirtualItems().filter((it) => it.end > de && it.start < ate);
}

/**
 * The rows in view alone when the view has jumped past every row drawn before
 * (`antes`, the first and last of them; `vista`, the rows in view): the rows
 * past its edges come once the view rests (`aindaARolar`: a jump left them out
 * and the view still scrolls, so another drawing meanwhile, a key typed in the
 * screen, leaves them out too). A jump draws every row anew, and each row drawn
 * costs its drawing and its layout there and then: a deep scroll, a jump
 * every frame, drew a third more rows than it showed in each of them. Null
 * when the rows near the view are drawn whole.
 */
export function soNaVista(itens: VirtualItem[], vista: { startIndex: number; endIndex: number } | null, antes: [number, number] | null,
  aindaARolar: boolean): VirtualItem[] | null {
  if (!antes || !vista || !itens.length) return null;
  const saltou = itens[0].index > antes[1] || itens[itens.length - 1].index < antes[0];
  if (!saltou && !aindaARolar) return null;
  const naVista = itens.filter((it) => it.index >= vista.startIndex && it.index <= vista.endIndex);
  return naVista.length && naVista.length < itens.length ? naVista : null;
}

/**
 * The tables whose column titles stick below the window's top bar (the class
 * `rola-na-pagina`), changed together once every window of the drawing has
 * read where its list is: a change made between two windows' reads has the
 * page laid out again for the next one's, once per list (a screen of thirty
 * classes' lists froze for it).
 */
const classesPorMudar = new Map<Element, boolean>();
function marcarRolaNaPagina(tabela: Element, sim: boolean): void {
  if (tabela.classList.contains("rola-na-pagina") === sim) {
    classesPorMudar.delete(tabela);
    return;
  }
  if (!classesPorMudar.size)
    queueMicrotask(() => {
      for (const [t, v] of classesPorMudar) t.classList.toggle("rola-na-pagina", v);
      classesPorMudar.clear();
    });
  classesPorMudar.set(tabela, sim);
}

const linhaDesenhada = (corpo: HTMLElement | null, i: number) => corpo?.querySelector<HTMLElement>(`tr[data-index="${i}"]`) ?? null;

const deslocamento = (rolo: Rolo) => (rolo instanceof HTMLElement ? rolo.scrollTop : rolo.scrollY);

/**
 * A row's height as the window keeps it: its border box in whole pixels, as
 * a resize observer's report gives it. Not offsetHeight, which an engine may
 * round by where the row lies: a row would seem to change height as it moves,
 * and each change works out every later row's place again.
 */
export const alturaDaLinha = (tr: Element): number => Math.round(tr.getBoundingClientRect().height);

export type Janela = {
  /** The rows to draw, in the list's order: each with its index in the list. */
  itens: VirtualItem[];
  /** The room of the rows not drawn above and below the drawn ones, in px. */
  antes: number;
  depois: number;
  /** The table body that holds the rows (its top is where the list starts). */
  corpo: { current: HTMLTableSectionElement | null };
  /** The ref of each row drawn (which carries `data-index`, its index in the list): measures it. */
  medir: (tr: Linha | null) => void;
  /** Brings the row `indice` into view and puts the focus on it, drawing it first if it is not drawn. */
  focar: (indice: number) => void;
};

/**
 * A row's size is kept by its place in the list: the same rows in another order (a column's sort) keep the
 * window's places and heights, and working out the places of a hundred thousand rows reads none of them (a
 * key made for each row had a first drawing of a whole shop's stock list work out a hundred thousand of
 * them several times over, seconds of a slow till).
 */
const lugar = (i: number): number => i;

/**
 * The window over a list of `quantas` rows. Null when off: every row is drawn. `entreOutras`: one of many lists on the page (see pertoDaVista).
 */
export function useJanela(quantas: number, ligada: boolean, entreOutras = false): Janela | null {
  const corpo = useRef<HTMLTableSectionElement>(null);
  const [, redesenhar] = useReducer((n: number) => n + 1, 0);
  const rolo = useRef<Rolo | null>(null);
  // Whether the list scrolls with the page itself (worked out when the box that scrolls changes).
  const naPagina = useRef(false);
  const margem = useRef(0);
  // A typical row's height, from the first rows measured: the room of each row never drawn (one
  // that differs from the rows drawn has each of them change the height it was given, and every
  // such change works out the places of the rows after it again).
  const altura = useRef(0);
  // The row the keys moved to, focused once it is drawn.
  const aFocar = useRef<number | null>(null);
  // Sizes the resize observer reports change the rows' places: the window is drawn again at the next
  // frame, once for every row it reported. Drawn within its report (the drawing's microtask runs
  // there), each row that changed drew the rows again, and the rows that drawing brought were laid
  // out in the same report, which the browser then left undelivered ("ResizeObserver loop completed
  // with undelivered notifications").
  const naObservacao = useRef(false);
  // The first and last row of the last drawing, and whether it left out the rows past the view's edges (a jump).
  const desenhadas = useRef<[number, number] | null>(null);
  const cortada = useRef(false);
  const [noProximoQuadro] = useState(() => {
    let pedido = false;
    return () => {
      if (pedido) return;
      pedido = true;
      requestAnimationFrame(() => {
        pedido = false;
        redesenhar(0);
      });
    };
  });

  const opcoes = (): VirtualizerOptions<Rolo, Linha> => {
    const caixa = rolo.current instanceof HTMLElement;
    return {
      count: quantas,
      getItemKey: lugar,
      enabled: ligada,
      getScrollElement: () => rolo.current,
      estimateSize: () => altura.current || ALTURA_ESTIMADA,
      overscan: ALEM_DA_VISTA,
      scrollMargin: margem.current,
      // Before the page is looked at: a window's height of rows from the top.
      initialRect: { width: 0, height: typeof innerHeight === "number" ? innerHeight : 800 },
      initialOffset: () => (rolo.current ? deslocamento(rolo.current) : 0),
      observeElementRect: (caixa ? observeElementRect : observeWindowRect) as VirtualizerOptions<Rolo, Linha>["observeElementRect"],
      observeElementOffset: (caixa ? observeElementOffset : observeWindowOffset) as VirtualizerOptions<Rolo, Linha>["observeElementOffset"],
      scrollToFn: (caixa ? elementScroll : windowScroll) as VirtualizerOptions<Rolo, Linha>["scrollToFn"],
      // A row not laid out (a hidden table) keeps the typical height, never none.
      measureElement: (tr, entrada, v) => {
        if (entrada && !naObservacao.current) {
          naObservacao.current = true;
          queueMicrotask(() => void (naObservacao.current = false));
        }
        return (entrada ? measureElement(tr, entrada, v) : alturaDaLinha(tr)) || v.options.estimateSize(0);
      },
      onChange: () => (naObservacao.current ? noProximoQuadro() : redesenhar(0)),
    };
  };
  const [v] = useState(() => {
    const v = new Virtualizer<Rolo, Linha>(opcoes());
    // A page that comes at the end of the list: only its rows' places are worked out.
    crescerNoFim(v);
    return v;
  });
  v.setOptions(opcoes());

  // The rows drawn since the last measure: measured once the whole page is drawn. A row measured as it
  // comes (its ref) has the browser lay the page out there and then, halfway through the drawing: a screen
  // of many lists (a school's 48 classes of debtors) laid itself out once for every list.
  const porMedir = useRef<Linha[]>([]);
  const [medir] = useState(() => (tr: Linha | null) => {
    if (tr) porMedir.current.push(tr);
    else v.measureElement(tr);
  });
  const medirDesenhadas = () => {
    const linhas = porMedir.current;
    porMedir.current = [];
    for (const tr of linhas) {
      if (!tr.isConnected) continue;
      if (!altura.current) {
        // The list's first row may be a pixel shorter than the rest (the heading row takes its top
        // border): the typical height is then the next row's, when it is drawn.
        const seguinte = tr.nextElementSibling;
        const tipica = tr.getAttribute("data-index") === "0" && seguinte?.hasAttribute("data-index") ? seguinte : tr;
        const h = alturaDaLinha(tipica);
        if (h > 0) {
          altura.current = h;
          v.measure();
        }
      }
      v.measureElement(tr);
    }
  };

  useLayoutEffect(() => v._didMount(), []);
  useLayoutEffect(() => {
    medirDesenhadas();
    const tb = corpo.current;
    if (ligada && tb) {
      // The box that scrolls may change as the list grows past it or shrinks.
      const r = caixaQueRola(tb) ?? window;
      // Scrolled with the page, the column titles stick below the window's top bar.
      if (r !== rolo.current) naPagina.current = r === window && rolaComAPagina(tb);
      const tabela = tb.closest("table");
      if (tabela) marcarRolaNaPagina(tabela, naPagina.current);
      // Where the list starts moves only when what is above it changes (a pixel's rounding aside).
      const m = Math.round(inicioDaLista(tb, r));
      if (r !== rolo.current || Math.abs(m - margem.current) > 1) {
        rolo.current = r;
        margem.current = m;
        v.setOptions(opcoes());
      }
      // Watched anew: from where it is now.
      if (v.scrollElement !== r) v.scrollOffset = null;
    }
    v._willUpdate();
    // Rows left out by a jump made while the view scrolls are drawn as it rests (the virtualizer tells it
    // then): drawn at the next frame, they came in the frame of the next jump. A jump made at rest (another
    // list, a filter) has them drawn at the next frame.
    if (cortada.current && !v.isScrolling) noProximoQuadro();
    const tr = aFocar.current === null ? null : linhaDesenhada(tb, aFocar.current);
    if (tr) {
      aFocar.current = null;
      tr.focus({ preventScroll: true });
    }
  });

  if (!ligada) return null;
  const perto = entreOutras ? pertoDaVista(v, altura.current || ALTURA_ESTIMADA, rolo.current !== null) : v.getVirtualItems();
  const itens = soNaVista(perto, v.range, desenhadas.current, cortada.current && v.isScrolling) ?? perto;
  cortada.current = itens !== perto;
  desenhadas.current = itens.length ? [itens[0].index, itens[itens.length - 1].index] : null;
  const total = v.getTotalSize();
  const antes = itens.length ? itens[0].start - margem.current : 0;
  const depois = itens.length ? total - (itens[itens.length - 1].end - margem.current) : total;
  return {
    itens, antes, depois, corpo, medir,
    focar: (indice) => {
      const i = Math.max(0, Math.min(indice, quantas - 1));
      const tr = linhaDesenhada(corpo.current, i);
      if (tr) return tr.focus();
      aFocar.current = i;
      v.scrollToIndex(i);
    },
  };
}
