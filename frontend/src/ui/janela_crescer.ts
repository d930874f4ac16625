// The places of a long list's rows when rows are added at its end (a list the
// server gives a page at a time) or a row is measured at a size of its own:
// the virtualizer works out the place of every row again whenever the count
// changes, an object for each, so that fifty thousand rows down each page that
// came made fifty thousand objects (some 50 ms on a slow till, and the
// collections all that garbage brought). The rows before keep their places:
// only those from the first change on are worked out.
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
 * would give them. The virtualizer itself copies its whole table of sizes at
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
  let antes: { lugares: VirtualItem[]; tamanhos: Map<unknown, number>; margem: number; chave: unknown } | null = null;
  interno.getMeasurements = () => {
    const o = v.options;
    const n = antes?.lugares.length ?? 0;
    const como = antes && n > 0 && o.enabled && o.lanes === 1 && o.scrollMargin === antes.margem && interno.itemSizeCache === antes.tamanhos
      && interno.measurementsCache === antes.lugares && o.getItemKey === antes.chave;
    let lugares: VirtualItem[];
    if (como) {
      const desde = Math.min(n, o.count, mudou);
      // Nothing changed since: the same places.
      if (desde === n && o.count === n) return antes!.lugares;
      // A new array (whatever is worked out from the places is worked out again), the places before `desde` in it.
      lugares = antes!.lugares.slice(0, desde);
      for (let i = desde; i < o.count; i++) {
        const key = o.getItemKey(i);
        const medida = interno.itemSizeCache.get(key);
        const size = typeof medida === "number" ? medida : o.estimateSize(i);
        const start = i ? lugares[i - 1].end + o.gap : o.paddingStart + o.scrollMargin;
        lugares.push({ index: i, start, size, end: start + size, key, lane: 0 });
      }
      interno.pendingMeasuredCacheIndexes = [];
    } else lugares = deTodas();
    mudou = Infinity;
    interno.measurementsCache = lugares;
    antes = { lugares, tamanhos: interno.itemSizeCache, margem: o.scrollMargin, chave: o.getItemKey };
    return lugares;
  };
}
