// The places of a long list's rows, worked out as the virtualizer needs them:
// it works out the place of every row again whenever the count, the list's
// start or a row's size changes, an object for each, so that a whole shop's
// stock list (a hundred thousand rows) made a hundred thousand objects three
// times over as it was first drawn (the estimate, then the list's start and
// the rows' typical height once known), some 400 ms of a slow till in one go,
// and fifty thousand rows down each page that came made fifty thousand more.
// Here a row's place is worked out from the estimate and the rows measured at
// another size before it (the few drawn so far), and made an object only when
// it is read: the rows near the view, the last one (the list's height) and
// those a search for the view goes through. Nothing is done for each row of
// the list: a change costs as many steps as there are rows measured at a
// size of their own (even a hundred thousand numbers written afresh at each
// change took a slow till tens of milliseconds).
import type { VirtualItem, Virtualizer } from "@tanstack/virtual-core";

// What the virtualizer keeps of the rows' sizes, where its types keep it private.
type Interno = {
  getMeasurements: () => VirtualItem[]; itemSizeCache: Map<unknown, number>; pendingMeasuredCacheIndexes: number[]; measurementsCache: VirtualItem[];
  resizeItem: (index: number, size: number) => void; notify: (sync: boolean) => void; getScrollOffset: () => number; scrollAdjustments: number;
  scrollState: { behavior?: unknown } | null; _scrollToOffset: (offset: number, o: { adjustments?: number; behavior?: undefined }) => void;
};

/**
 * Makes `v` work out the places of its rows only from the first one whose size
 * or presence changed: rows added at the end of the list (a page that came),
 * or a row measured at a size of its own. Rows are kept by their place in the
 * list (their key is their index), so the places before stay as a full count
 * would give them; every row not measured has the one estimate. The
 * virtualizer itself copies its whole table of sizes at each row measured at
 * another size and works every place out again after it:
 * fifty thousand rows down, a scroll through rows of two heights spent most of
 * a slow till's time there.
 */
export function crescerNoFim<S extends Element | Window, I extends Element>(v: Virtualizer<S, I>): void {
  const interno = v as unknown as Interno;
  const deTodas = interno.getMeasurements;
  // The first row whose size changed since the places were last worked out.
  let mudou = Infinity;
  interno.resizeItem = (index, size) => {
    const item = interno.measurementsCache[index];
    if (!item) return;
    const delta = size - (interno.itemSizeCache.get(item.key) ?? item.size);
    if (delta === 0) return;
    // A row above the view that changed moves the view with it, as the virtualizer does.
    if (interno.scrollState?.behavior !== "smooth" && item.start < interno.getScrollOffset() + interno.scrollAdjustments)
      interno._scrollToOffset(interno.getScrollOffset(), { adjustments: (interno.scrollAdjustments += delta), behavior: undefined });
    interno.pendingMeasuredCacheIndexes.push(item.index);
    interno.itemSizeCache.set(item.key, size);
    mudou = Math.min(mudou, item.index);
    interno.notify(false);
  };
  // The last places worked out, with what they were worked out from.
  let antes: { lugares: VirtualItem[]; de: Desvios; n: number; cache: Map<unknown, number>; margem: number; chave: unknown; estimativa: number;
    gap: number; topo: number } | null = null;
  interno.getMeasurements = () => {
    const o = v.options;
    if (!o.enabled || o.lanes !== 1) {
      antes = null;
      mudou = Infinity;
      return deTodas();
    }
    const n = o.count;
    const estimativa = o.estimateSize(0);
    const mesmas = antes !== null && o.scrollMargin === antes.margem && interno.itemSizeCache === antes.cache
      && interno.measurementsCache === antes.lugares && o.getItemKey === antes.chave && estimativa === antes.estimativa
      && o.gap === antes.gap && o.paddingStart === antes.topo;
    const desde = mesmas ? Math.min(antes!.n, n, mudou) : 0;
    mudou = Infinity;
    interno.pendingMeasuredCacheIndexes = [];
    // Nothing changed since: the same places.
    if (mesmas && desde === n && n === antes!.n) return antes!.lugares;
    // The rows measured before `desde` keep their place in the list of those that differ; those from there on are read again.
    const de = desvios(mesmas ? antes!.de : null, desde, n, estimativa, interno.itemSizeCache);
    // A new array at each change (whatever is worked out from the places is worked out again).
    const lugares = lugaresAoLer(n, o.paddingStart + o.scrollMargin, estimativa, o.gap, de, o.getItemKey);
    interno.measurementsCache = lugares;
    antes = { lugares, de, n, cache: interno.itemSizeCache, margem: o.scrollMargin, chave: o.getItemKey, estimativa, gap: o.gap, topo: o.paddingStart };
    return lugares;
  };
}

/**
 * The rows whose size is not the estimate, in the list's order: their places
 * (`linhas`), their sizes and, before each, the sum of what the rows before
 * it differ from the estimate (`antes`, one more: the last is every row's).
 */
type Desvios = { linhas: number[]; tamanhos: number[]; antes: number[] };

/**
 * The rows of `medidas` (sizes by place) in `[desde, n)` that differ from
 * `estimativa`, after those of `anteriores` before `desde`.
 */
function desvios(anteriores: Desvios | null, desde: number, n: number, estimativa: number, medidas: Map<unknown, number>): Desvios {
  const k = anteriores ? primeiraDesde(anteriores.linhas, desde) : 0;
  const linhas = anteriores ? anteriores.linhas.slice(0, k) : [];
  const tamanhos = anteriores ? anteriores.tamanhos.slice(0, k) : [];
  const antes = anteriores ? anteriores.antes.slice(0, k + 1) : [0];
  const novas: number[] = [];
  for (const [i, tamanho] of medidas) if (typeof i === "number" && i >= desde && i < n && tamanho !== estimativa) novas.push(i);
  novas.sort((a, b) => a - b);
  for (const i of novas) {
    const tamanho = medidas.get(i)!;
    linhas.push(i);
    tamanhos.push(tamanho);
    antes.push(antes[antes.length - 1] + tamanho - estimativa);
  }
  return { linhas, tamanhos, antes };
}

/** How many of the ordered `linhas` come before `i`. */
function primeiraDesde(linhas: readonly number[], i: number): number {
  let de = 0;
  let ate = linhas.length;
  while (de < ate) {
    const meio = (de + ate) >>> 1;
    if (linhas[meio] < i) de = meio + 1;
    else ate = meio;
  }
  return de;
}

/**
 * The places of `n` rows from `topo` as the virtualizer reads them: an array
 * whose row `i` is made when first read (and kept, the same object after),
 * its start the rows' before it at the estimate and what those measured differ by.
 */
function lugaresAoLer(n: number, topo: number, estimativa: number, gap: number, de: Desvios,
  chave: (i: number) => VirtualItem["key"]): VirtualItem[] {
  const feitos: VirtualItem[] = [];
  const lugar = (i: number): VirtualItem => {
    const k = primeiraDesde(de.linhas, i);
    const size = de.linhas[k] === i ? de.tamanhos[k] : estimativa;
    const start = topo + i * (estimativa + gap) + de.antes[k];
    return { index: i, start, size, end: start + size, key: chave(i), lane: 0 };
  };
  return new Proxy(feitos, {
    get(alvo, p, recetor) {
      if (p === "length") return n;
      if (typeof p === "string" && p !== "") {
        const i = Number(p);
        if (i >= 0 && i < n && Math.floor(i) === i) return (alvo[i] ??= lugar(i));
      }
      return Reflect.get(alvo, p, recetor);
    },
  });
}
