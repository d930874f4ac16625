import { semFormula } from "./formulas";

/**
 * CSV text: cells joined by ";", rows by CR LF; cells with ";", quotes or line breaks quoted;
 * a text that a spreadsheet would run as a formula is kept as text (util/formulas).
 */
export function csv(linhas: (string | number | null | undefined)[][]): string {
  const celula = (v: string | number | null | undefined): string => {
    if (v === null || v === undefined) return "";
    const t = typeof v === "string" ? semFormula(v) : String(v);
    return /[;"\r\n]/.test(t) ? `"${t.replace(/"/g, '""')}"` : t;
  };
  return linhas.map((l) => l.map(celula).join(";")).join("\r\n");
}
