// The places of a long list's rows when rows are added at its end (a list the
// server gives a page at a time): the virtualizer works out the place of every
// row again whenever the count changes, an object for each, so that fifty
// thousand rows down each page that came made fifty thousand objects (some
// 50 ms on a slow till, and the collections all that garbage brought). The
// rows before keep their places: only the new rows' are worked out.
import type { VirtualItem, Virtualizer } from "@tanstack/virtual-core";

// What the virtualizer keeps of the rows' sizes, where its types keep it private.
type Interno = {
  getMeasurements: () => VirtualItem[]; itemSizeCache: Map<unknown, number>; pendingMeasuredCacheIndexes: number[]; measurementsCache: VirtualItem[];
};

/** Makes `v` work out only the places of rows added at the end of its list, when nothing else changed. */
export function crescerNoFim<S extends Element | Window, I extends Element>(v: Virtualizer<S, I>): void {
  const interno = v as unknown as Interno;
  const deTodas = interno.getMeasurements;
  // The last places worked out, with what they were worked out from.
  let antes: { lugares: VirtualItem[]; tamanhos: Map<unknown, number>; margem: number; chave: unknown } | null = null;
  interno.getMeasurements = () => {
    const o = v.options;
    const n = antes?.lugares.length ?? 0;
    const como = antes && n > 0 && o.enabled && o.lanes === 1 && o.scrollMargin === antes.margem && interno.itemSizeCache === antes.tamanhos
      && interno.measurementsCache === antes.lugares && !interno.pendingMeasuredCacheIndexes.length;
    // Nothing changed since: the same places.
    if (como && o.count === n && o.getItemKey === antes!.chave) return antes!.lugares;
    // The same rows at the start and at the end of those there were, and more (rows kept by their place in the list
    // are always the same: the places before stay as a full count would give them).
    const soNoFim = como && o.count > n && o.getItemKey(0) === antes!.lugares[0].key && o.getItemKey(n - 1) === antes!.lugares[n - 1].key;
    let lugares: VirtualItem[];
    if (soNoFim) {
      // A new array (whatever is worked out from the places is worked out again), the same places in it.
      lugares = antes!.lugares.slice();
      for (let i = n; i < o.count; i++) {
        const key = o.getItemKey(i);
        const medida = interno.itemSizeCache.get(key);
        const size = typeof medida === "number" ? medida : o.estimateSize(i);
        const start = lugares[i - 1].end + o.gap;
        lugares.push({ index: i, start, size, end: start + size, key, lane: 0 });
      }
    } else lugares = deTodas();
    interno.measurementsCache = lugares;
    antes = { lugares, tamanhos: interno.itemSizeCache, margem: o.scrollMargin, chave: o.getItemKey };
    return lugares;
  };
}
