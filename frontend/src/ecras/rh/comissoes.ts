// A typed commission rate: blank is none, otherwise a percentage from 0 to 100.
export const ERRO_TAXA = "A comissão é uma percentagem entre 0 e 100.";

export function lerTaxa(texto: string): { pct: number | null } | { erro: string } {
  const t = String(texto ?? "").trim().replace(",", ".");
  if (!t) return { pct: null };
  const n = Number(t);
  if (!Number.isFinite(n) || n < 0 || n > 100) return { erro: ERRO_TAXA };
  return { pct: n };
}
