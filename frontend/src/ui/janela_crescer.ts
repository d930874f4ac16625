// The places of a long list's rows, worked out as the virtualizer needs them:
// it works out the place of every row again whenever the count, the list's
// start or a row's size changes, an object for each, so that a whole shop's
// stock list (a hundred thousand rows) made a hundred thousand objects three
// times over as it was first drawn (the estimate, then the list's start and
// the rows' typical height once known), some 400 ms of a slow till in one go,
// and fifty thousand rows down each page that came made fifty thousand more.
// Here the sizes and starts are two arrays of numbers, worked out only from
// the first row that changed (the rows before keep their places), and a row's
// place is made an object only when it is read: the rows near the view, the
// last one (the list's height) and those a search for the view goes through.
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
 * would give them; every row not measured has the one estimate. The virtualizer itself copies its whole table of sizes at
 * each row measured at another size and works every place out again after it:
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
  let antes: { lugares: VirtualItem[]; tamanhos: Float64Array; inicios: Float64Array; cache: Map<unknown, number>; margem: number; chave: unknown } | null = null;
  interno.getMeasurements = () => {
    const o = v.options;
    if (!o.enabled || o.lanes !== 1) {
      antes = null;
      mudou = Infinity;
      return deTodas();
    }
    const n = o.count;
    const mesmas = antes !== null && o.scrollMargin === antes.margem && interno.itemSizeCache === antes.cache
      && interno.measurementsCache === antes.lugares && o.getItemKey === antes.chave;
    const desde = mesmas ? Math.min(antes!.tamanhos.length, n, mudou) : 0;
    mudou = Infinity;
    interno.pendingMeasuredCacheIndexes = [];
    // Nothing changed since: the same places.
    if (mesmas && desde === n && n === antes!.tamanhos.length) return antes!.lugares;
    const tamanhos = new Float64Array(n);
    const inicios = new Float64Array(n);
    if (desde) {
      tamanhos.set(antes!.tamanhos.subarray(0, desde));
      inicios.set(antes!.inicios.subarray(0, desde));
    }
    // The rows not measured take the one estimate; those measured, their size (their key is their place).
    const medidas = interno.itemSizeCache;
    if (desde < n) tamanhos.fill(o.estimateSize(desde), desde);
    for (const [i, medida] of medidas) if (typeof i === "number" && i >= desde && i < n) tamanhos[i] = medida;
    const gap = o.gap;
    let inicio = desde ? inicios[desde - 1] + tamanhos[desde - 1] + gap : o.paddingStart + o.scrollMargin;
    for (let i = desde; i < n; i++) {
      inicios[i] = inicio;
      inicio += tamanhos[i] + gap;
    }
    // A new array at each change (whatever is worked out from the places is worked out again).
    const lugares = lugaresAoLer(tamanhos, inicios, o.getItemKey);
    interno.measurementsCache = lugares;
    antes = { lugares, tamanhos, inicios, cache: medidas, margem: o.scrollMargin, chave: o.getItemKey };
    return lugares;
  };
}

/**
 * The places of `tamanhos.length` rows as the virtualizer reads them, an
 * array whose row `i` is made when first read (and kept, the same object
 * after) from its size and start.
 */
function lugaresAoLer(tamanhos: Float64Array, inicios: Float64Array, chave: (i: number) => VirtualItem["key"]): VirtualItem[] {
  const n = tamanhos.length;
  const feitos: VirtualItem[] = [];
  return new Proxy(feitos, {
    get(alvo, p, recetor) {
      if (p === "length") return n;
      if (typeof p === "string") {
        const i = Number(p);
        if (i >= 0 && i < n && Math.floor(i) === i && p !== "")
          return (alvo[i] ??= { index: i, start: inicios[i], size: tamanhos[i], end: inicios[i] + tamanhos[i], key: chave(i), lane: 0 });
      }
      return Reflect.get(alvo, p, recetor);
    },
  });
}
