// The TV panel's rules: the colour of a goal percentage, the goal's state and the week's change.
import { numero } from "../../util/formatos";

export type Cor = "cinza" | "verde" | "ambar" | "vermelho";

/** Colour of a percentage of the goal against the elapsed share of the month `e` (both in percent). */
export function corDaPercentagem(p: number | null | undefined, e: number): Cor {
  if (p === null || p === undefined || !Number.isFinite(p)) return "cinza";
  if (p >= 100 || p >= 0.9 * e) return "verde";
  if (p >= 0.7 * e) return "ambar";
  return "vermelho";
}

export function estadoDaMeta(p: number, e: number): string {
  if (p >= 100) return "Meta atingida";
  return p >= 0.9 * e ? "Em dia" : "Abaixo do ritmo";
}

/** "▲ 12,5 % vs. semana passada"; null when last week had nothing up to now. */
export function variacaoSemanal(total: number, passada: number): string | null {
  if (!(passada > 0)) return null;
  const v = ((total - passada) / passada) * 100;
  return `${v >= 0 ? "▲" : "▼"} ${numero(Math.abs(v), 1, 1)} % vs. semana passada`;
}

/** The projection against the goal: "▲ 104 % da meta" (from 100) or "▼ 80 % da meta"; "ao ritmo actual" without a goal. */
export function projeccaoDaMeta(projeccao: number, meta: number): { texto: string; atinge: boolean | null } {
  if (!(meta > 0)) return { texto: "ao ritmo actual", atinge: null };
  const p = Math.floor((projeccao / meta) * 100);
  return { texto: `${p >= 100 ? "▲" : "▼"} ${p} % da meta`, atinge: p >= 100 };
}

/** Goals typed in kwanzas to cêntimos per store; null when one is not a number or negative. Empty is 0. */
export function metasEmCentimos(campos: Record<string, string>): Record<string, number> | null {
  const r: Record<string, number> = {};
  for (const [id, t] of Object.entries(campos)) {
    let s = t.trim().replace(/\s+/g, "");
    if (s.includes(",")) s = s.replace(/\./g, "").replace(",", ".");
    const n = s === "" ? 0 : Number(s);
    if (!Number.isFinite(n) || n < 0) return null;
    r[id] = Math.round(n * 100);
  }
  return r;
}

/** Whether the panel compares shops: more than one shop in view (a panel kept to one shop, or a business with one, has nothing to rank). */
export const variasLojas = (d: { loja_unica?: boolean; lojas?: unknown[] } | null | undefined): boolean =>
  !!d && !d.loja_unica && (d.lojas?.length ?? 0) > 1;
