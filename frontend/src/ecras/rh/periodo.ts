// Periods and file names of the payroll screens.
import { MESES } from "../../ui/campo_data_regras";

export { MESES };
export const dois = (n: number): string => String(n).padStart(2, "0");
/** "Março de 2026". */
export const periodo = (ano: number, mes: number): string => `${MESES[mes - 1] ?? mes} de ${ano}`;
/** "2026-03". */
export const anoMes = (ano: number, mes: number): string => `${ano}-${dois(mes)}`;

/** Working days from start to end inclusive, without Saturdays and Sundays; 0 when a date is missing or the end is before the start. */
export function diasUteis(inicio?: string | null, fim?: string | null): number {
  if (!inicio || !fim) return 0;
  const a = new Date(`${inicio.slice(0, 10)}T12:00:00`);
  const b = new Date(`${fim.slice(0, 10)}T12:00:00`);
  if (Number.isNaN(a.getTime()) || Number.isNaN(b.getTime()) || b < a) return 0;
  let n = 0;
  for (const d = new Date(a); d <= b; d.setDate(d.getDate() + 1)) if (d.getDay() !== 0 && d.getDay() !== 6) n++;
  return n;
}
