// Many pieces of a screen (a school's 48 classes, each a table) drawn a few at
// a time: the first at once, the next after the page has had its turn, so
// no single drawing holds a slow till for all of them.
import { useEffect, useReducer, useRef } from "preact/hooks";
import { ceder } from "../util/fatias";

/**
 * How many of `pecas` to draw now: `lote` at first, `lote` more after each
 * yield, until all. Another array (another answer) starts again.
 */
export function useAosPoucos(pecas: readonly unknown[], lote: number): number {
  const [, redesenhar] = useReducer((n: number) => n + 1, 0);
  const estado = useRef({ pecas, mostradas: Math.min(pecas.length, lote) });
  if (estado.current.pecas !== pecas) estado.current = { pecas, mostradas: Math.min(pecas.length, lote) };
  useEffect(() => {
    const e = estado.current;
    if (e.mostradas >= pecas.length) return;
    let viva = true;
    void ceder().then(() => {
      if (!viva || estado.current !== e) return;
      e.mostradas = Math.min(pecas.length, e.mostradas + lote);
      redesenhar(0);
    });
    return () => void (viva = false);
  });
  return estado.current.mostradas;
}
