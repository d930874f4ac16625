// The summary of a fee of an independent worker.
export type Resumo = { iliquido: number; irt: number; liquido: number };

/** Gross = value × quantity (a monthly fee counts at least one month), IRT at `taxa` %, net. */
export function resumoHonorario(valor: number, quantidade: number | null, tipo: string, taxa: number): Resumo {
  let q = Number(quantidade) || 0;
  if (tipo === "MENSAL" && q <= 0) q = 1;
  const iliquido = Math.round(valor * q);
  const irt = Math.round((iliquido * taxa) / 100);
  return { iliquido, irt, liquido: iliquido - irt };
}
