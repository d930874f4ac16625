// Sorting of table columns and the trend badge of figure cards.

const colacao = new Intl.Collator("pt", { sensitivity: "base", numeric: true });
const vazio = (v: unknown): boolean => v === null || v === undefined || v === "";

/** Compares two cells; empty values always sort last, whatever the direction. */
export function compararCelulas(a: unknown, b: unknown, direcao: "asc" | "desc"): number {
  if (vazio(a) || vazio(b)) return vazio(a) === vazio(b) ? 0 : vazio(a) ? 1 : -1;
  const r = typeof a === "number" && typeof b === "number" ? a - b : colacao.compare(String(a), String(b));
  return direcao === "asc" ? r : -r;
}

/** The next sort of a heading: ascending, descending, none. */
export const proximaOrdem = (o: "asc" | "desc" | null): "asc" | "desc" | null =>
  o === null ? "asc" : o === "asc" ? "desc" : null;

/** (current − previous) / |previous| × 100 with one decimal; null without a previous value. */
export function tendencia(actual: number, anterior: number | null | undefined): number | null {
  if (anterior === null || anterior === undefined || anterior === 0) return null;
  return Math.round(((actual - anterior) / Math.abs(anterior)) * 1000) / 10;
}
