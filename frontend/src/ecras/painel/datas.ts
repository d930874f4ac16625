// Dates of the dashboard: the day in words, weekday plurals and the 30 days of the chart.
import { hoje } from "../../util/formatos";

const DIAS = ["domingo", "segunda-feira", "terça-feira", "quarta-feira", "quinta-feira", "sexta-feira", "sábado"];
const MESES = ["janeiro", "fevereiro", "março", "abril", "maio", "junho", "julho", "agosto", "setembro", "outubro", "novembro", "dezembro"];
const p2 = (n: number) => String(n).padStart(2, "0");

const deIso = (iso: string): Date => new Date(Number(iso.slice(0, 4)), Number(iso.slice(5, 7)) - 1, Number(iso.slice(8, 10)));

/** "segunda-feira, 5 de março de 2026". */
export function dataPorExtenso(d: Date): string {
  return `${DIAS[d.getDay()]}, ${d.getDate()} de ${MESES[d.getMonth()]} de ${d.getFullYear()}`;
}

/** The plural of a weekday: "-feira" becomes "s-feiras", the others take "s". */
export const diaNoPlural = (dia: string): string => (dia.endsWith("-feira") ? dia.slice(0, -6) + "s-feiras" : dia + "s");

export const capitalizar = (t: string): string => t.charAt(0).toUpperCase() + t.slice(1);

/** The weekday of an ISO date. */
export const diaDaSemana = (iso: string): string => DIAS[deIso(iso).getDay()];

/** The 30 local days ending `hoje`, each with its total from `serie` (0 when absent), oldest first. */
export function trintaDias(serie: { dia: string; total: number }[], fim: Date): { chave: string; rotulo: string; valor: number }[] {
  const porDia = new Map(serie.map((s) => [s.dia.slice(0, 10), s.total]));
  const dias = [];
  for (let i = 29; i >= 0; i--) {
    const d = new Date(fim.getFullYear(), fim.getMonth(), fim.getDate() - i);
    const iso = hoje(d);
    dias.push({ chave: `${p2(d.getDate())}/${p2(d.getMonth() + 1)}/${d.getFullYear()}`, rotulo: `${p2(d.getDate())}/${p2(d.getMonth() + 1)}`, valor: porDia.get(iso) ?? 0 });
  }
  return dias;
}
