// Texts and weekday digits of the promotion rules and coupons.
import type { CamposRegra } from "../../chamadas/catalogo";
import { data, numero } from "../../util/formatos";

export const DIAS = ["Seg", "Ter", "Qua", "Qui", "Sex", "Sáb", "Dom"];

/** dias_semana of the ticked days (1 Monday … 7 Sunday): their sorted digits. */
export const diasSemana = (marcados: Iterable<number>): string =>
  [...new Set(marcados)].filter((d) => d >= 1 && d <= 7).sort((a, b) => a - b).join("");

export type Regra = CamposRegra & { artigo?: string | null; familia?: string | null };

/** The rule's text in the list. */
export function textoRegra(r: Regra): string {
  const d = numero(r.desconto_pct ?? 0, 2);
  let t: string;
  if (r.tipo === "LEVE_PAGUE") t = `leve ${numero(r.leve ?? 0, 3)} pague ${numero(r.pague ?? 0, 3)}`;
  else if (r.tipo === "QUANTIDADE") t = `\u2212${d}% a partir de ${numero(r.quantidade_min ?? 0, 3)} un.`;
  else {
    t = `\u2212${d}% das ${r.hora_inicio ?? ""} às ${r.hora_fim ?? ""}`;
    const dias = [...(r.dias_semana ?? "")].map((c) => DIAS[Number(c) - 1]).filter(Boolean);
    if (dias.length) t += ` (${dias.join(", ")})`;
  }
  const alvo = r.artigo ? r.artigo : r.familia ? `família ${r.familia}` : "todos os artigos";
  return `${t} \u00b7 ${alvo}`;
}

/** Validity of a rule or coupon: "Sempre", or "<start> a <end>" with "…" for a missing side. */
export function textoValidade(inicio?: string | null, fim?: string | null): string {
  if (!inicio && !fim) return "Sempre";
  return `${inicio ? data(inicio) : "\u2026"} a ${fim ? data(fim) : "\u2026"}`;
}
