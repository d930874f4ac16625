// The figures of the open-accounts and reminder screens.

/** The tiles of the open accounts: total, overdue and not yet due. */
export function resumoPendentes(entidades: { total?: number; vencido?: number }[]): { total: number; vencido: number; porVencer: number; n: number } {
  const total = entidades.reduce((a, e) => a + (Number(e.total) || 0), 0);
  const vencido = entidades.reduce((a, e) => a + (Number(e.vencido) || 0), 0);
  return { total, vencido, porVencer: total - vencido, n: entidades.length };
}
export const textoEntidades = (n: number): string => `${n} ${n === 1 ? "entidade" : "entidades"}`;

/** Overdue entities whose name (any case) or NIF contains the text. */
export function filtrarVencidos<T extends { nome?: string; nif?: string }>(entidades: T[], texto: string): T[] {
  const t = texto.trim().toLowerCase();
  if (!t) return entidades;
  return entidades.filter((e) => String(e.nome ?? "").toLowerCase().includes(t) || String(e.nif ?? "").toLowerCase().includes(t));
}
export const totalVencido = (entidades: { total?: number }[]): number => entidades.reduce((a, e) => a + (Number(e.total) || 0), 0);

/** The regularisation may be recorded: a value above zero and a justification of at least five characters. */
export const regularizacaoPronta = (valor: number, justificacao: string): boolean => valor > 0 && justificacao.trim().length >= 5;
/** The refund may be recorded: a credit document, a value above zero and an account. */
export const devolucaoPronta = (credito: number | null, valor: number, conta: number | null): boolean => !!credito && valor > 0 && !!conta;
