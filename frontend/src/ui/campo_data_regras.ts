// The rules of the typed date field: the shown text of a value, the mask of
// typed digits, the reading of a text, the day step of the arrow keys, the
// calendar's month grid and where the calendar opens.
import { hoje } from "../util/formatos";

const p2 = (n: number) => String(n).padStart(2, "0");
const FORMA = /^\d{4}-\d{2}-\d{2}/;

/** The text of a value: "dd/mm/aaaa" (with time " hh:mm", "00:00" when missing); empty for no date. */
export function textoDoValor(valor: string | null | undefined, comHora: boolean): string {
  const v = String(valor ?? "");
  if (!FORMA.test(v)) return "";
  const d = `${v.slice(8, 10)}/${v.slice(5, 7)}/${v.slice(0, 4)}`;
  return comHora ? `${d} ${v.slice(11, 16).length === 5 ? v.slice(11, 16) : "00:00"}` : d;
}

/** Typed text masked: digits only (8, or 12 with time), separators inserted as the digits come. */
export function mascarar(texto: string, comHora: boolean): string {
  const d = texto.replace(/\D/g, "").slice(0, comHora ? 12 : 8);
  let r = "";
  for (let i = 0; i < d.length; i++) {
    if (i === 2 || i === 4) r += "/";
    else if (i === 8) r += " ";
    else if (i === 10) r += ":";
    r += d[i];
  }
  return r;
}

export const diasDoMes = (ano: number, mes: number): number => new Date(Date.UTC(ano, mes, 0)).getUTCDate();

const dentro = (valor: string, min?: string, max?: string): boolean =>
  (!min || valor.slice(0, 10) >= min.slice(0, 10)) && (!max || valor.slice(0, 10) <= max.slice(0, 10));

export type Leitura = { valor: string | null; invalido: boolean };

/** A masked text read: the value to send (null: send nothing) and whether the field shows as invalid. */
export function lerTexto(texto: string, comHora: boolean, min?: string, max?: string): Leitura {
  const d = texto.replace(/\D/g, "");
  if (d === "") return { valor: "", invalido: false };
  const completo = d.length === (comHora ? 12 : 8);
  if (!completo) return { valor: null, invalido: false };
  const dia = +d.slice(0, 2), mes = +d.slice(2, 4), ano = +d.slice(4, 8);
  const hh = comHora ? +d.slice(8, 10) : 0, mm = comHora ? +d.slice(10, 12) : 0;
  const valida = ano >= 1900 && mes >= 1 && mes <= 12 && dia >= 1 && dia <= diasDoMes(ano, mes) && hh <= 23 && mm <= 59;
  const valor = `${d.slice(4, 8)}-${d.slice(2, 4)}-${d.slice(0, 2)}` + (comHora ? `T${d.slice(8, 10)}:${d.slice(10, 12)}` : "");
  if (!valida || !dentro(valor, min, max)) return { valor: null, invalido: true };
  return { valor, invalido: false };
}

/** The value one day forward (+1) or back (−1), from today when empty; null when the move leaves the range. */
export function moverDia(valor: string, passo: number, comHora: boolean, min?: string, max?: string, agora = new Date()): string | null {
  const base = FORMA.test(valor) ? valor.slice(0, 10) : hoje(agora);
  const t = new Date(Date.UTC(+base.slice(0, 4), +base.slice(5, 7) - 1, +base.slice(8, 10) + passo));
  const dia = `${t.getUTCFullYear()}-${p2(t.getUTCMonth() + 1)}-${p2(t.getUTCDate())}`;
  const hora = valor.slice(11, 16).length === 5 ? valor.slice(11, 16) : "00:00";
  const novo = comHora ? `${dia}T${hora}` : dia;
  return dentro(novo, min, max) ? novo : null;
}

/** The value of a day picked in the calendar: with time, the value's time or the current one. */
export function diaEscolhido(dia: string, valor: string, comHora: boolean, agora = new Date()): string {
  if (!comHora) return dia;
  const hora = FORMA.test(valor) && valor.slice(11, 16).length === 5 ? valor.slice(11, 16) : `${p2(agora.getHours())}:${p2(agora.getMinutes())}`;
  return `${dia}T${hora}`;
}

export const MESES = ["Janeiro", "Fevereiro", "Março", "Abril", "Maio", "Junho", "Julho", "Agosto", "Setembro", "Outubro", "Novembro", "Dezembro"];
export const DIAS_SEMANA = ["S", "T", "Q", "Q", "S", "S", "D"];

/** The days of a month's grid, weeks from Monday: null for the blanks before the 1st. */
export function grelhaDoMes(ano: number, mes: number): (string | null)[] {
  const primeiro = (new Date(Date.UTC(ano, mes - 1, 1)).getUTCDay() + 6) % 7;
  const r: (string | null)[] = Array(primeiro).fill(null);
  for (let d = 1; d <= diasDoMes(ano, mes); d++) r.push(`${ano}-${p2(mes)}-${p2(d)}`);
  return r;
}

export const LARGURA_CALENDARIO = 264;
export const ALTURA_CALENDARIO = 330;

/** Where the calendar opens: 6 px below the field, above it when it would pass the bottom, kept inside the window. */
export function posicaoCalendario(campo: { left: number; top: number; bottom: number }, janela: { largura: number; altura: number }) {
  let topo = campo.bottom + 6;
  if (topo + ALTURA_CALENDARIO > janela.altura) topo = Math.max(8, campo.top - 6 - ALTURA_CALENDARIO);
  const esquerda = Math.min(Math.max(8, campo.left), janela.largura - LARGURA_CALENDARIO - 8);
  return { topo, esquerda: Math.max(8, esquerda) };
}
