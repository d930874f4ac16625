// The cash flow's arithmetic: the running balance of the movements and the
// month names of the monthly summary.

export type MovimentoFluxo = { chave: string; origem: string; tipo: "ENTRADA" | "SAIDA"; valor: number; anulado?: number | boolean; [k: string]: unknown };

/**
 * Each movement with the balance after it: starting at `inicial`, an entry adds
 * its value and an exit subtracts it; a cancelled movement leaves the balance
 * as it was.
 */
export function saldoCorrido<T extends MovimentoFluxo>(inicial: number, movimentos: T[]): (T & { saldo: number })[] {
  let saldo = inicial;
  return movimentos.map((m) => {
    if (!Number(m.anulado)) saldo += (m.tipo === "ENTRADA" ? 1 : -1) * (Number(m.valor) || 0);
    return { ...m, saldo };
  });
}

/** Only manual treasury movements that stand can be cancelled here. */
export const anulavel = (m: MovimentoFluxo | null | undefined): boolean => !!m && m.origem === "TESOURARIA" && !Number(m.anulado);

export const MESES = ["Janeiro", "Fevereiro", "Março", "Abril", "Maio", "Junho", "Julho", "Agosto", "Setembro", "Outubro", "Novembro", "Dezembro"];
export const nomeMes = (mes: string): string => MESES[Number(mes) - 1] ?? mes;
