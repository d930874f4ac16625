// Number, money and date texts in the Angolan-Portuguese manner.

const MENOS = "\u2212";

/** At most `max` and at least `min` decimals, thousands grouped with a blank, "," as decimal mark. */
export function numero(v: number, max = 3, min = 0): string {
  if (!Number.isFinite(v)) v = 0;
  const fator = 10 ** max;
  const arredondado = Math.round(Math.abs(v) * fator) / fator;
  const negativo = v < 0 && arredondado !== 0;
  // Written by hand, not by patterns: a printed list of a whole shop writes hundreds of thousands of figures.
  const texto = arredondado.toFixed(max);
  const ponto = texto.indexOf(".");
  const inteiro = ponto < 0 ? texto : texto.slice(0, ponto);
  let decimal = "";
  if (ponto >= 0) {
    // The decimals without their trailing zeros, but never fewer than `min`.
    let fim = texto.length;
    while (fim > ponto + 1 + min && texto.charCodeAt(fim - 1) === 48) fim--;
    decimal = texto.slice(ponto + 1, fim);
  }
  while (decimal.length < min) decimal += "0";
  return (negativo ? MENOS : "") + agruparMilhares(inteiro) + (decimal ? "," + decimal : "");
}

/** The digits in groups of three from the right, a blank between them (a figure too large for digits stays as it is). */
function agruparMilhares(inteiro: string): string {
  if (inteiro.length <= 3 || inteiro.includes("e")) return inteiro;
  const primeiro = inteiro.length % 3 || 3;
  let r = inteiro.slice(0, primeiro);
  for (let i = primeiro; i < inteiro.length; i += 3) r += "\u00a0" + inteiro.slice(i, i + 3);
  return r;
}

/**
 * A count with its noun in agreement: "1 venda", "0 vendas", "2 vendas" (singular only for one, either sign). The plural
 * is the singular with "s" unless given: `contagem(n, "sessão", "sessões")`, `contagem(n, "venda anulada", "vendas anuladas")`.
 */
export const contagem = (n: number | string, singular: string, plural = singular + "s"): string =>
  `${n} ${Math.abs(Number(n)) === 1 ? singular : plural}`;

export const dinheiro = (c: number): string => numero(c / 100, 2, 2) + " Kz";
export const valor = (c: number): string => numero(c / 100, 2, 2);
export const quantidade = (q: number): string => numero(q, 3);
/** "6,5 %": the one way a rate is shown (a blank before the sign, as before "Kz"). */
export const percentagem = (p: number): string => numero(p, 3) + " %";

/** Cêntimos of a typed amount; 0 when it is not a number. */
export function centimos(texto: string): number {
  let t = String(texto ?? "").replace(/\s+/g, "").replace(/kz/gi, "");
  if (t.includes(",")) t = t.replace(/\./g, "").replace(",", ".");
  if (t === "") return 0;
  const n = Number(t);
  return Number.isFinite(n) ? Math.round(n * 100) : 0;
}

/** Plain amount for input fields and CSV: "1234,56". */
export const valorSimples = (c: number): string => (c / 100).toFixed(2).replace(".", ",");

export function data(d?: string | null): string {
  if (!d || !/^\d{4}-\d{2}-\d{2}/.test(d)) return "\u2014";
  return `${d.slice(8, 10)}/${d.slice(5, 7)}/${d.slice(0, 4)}`;
}

export function dataHora(d?: string | null): string {
  if (!d) return "\u2014";
  return `${data(d)} ${d.slice(11, 16)}`;
}

export function hoje(agora = new Date()): string {
  const p = (n: number) => String(n).padStart(2, "0");
  return `${agora.getFullYear()}-${p(agora.getMonth() + 1)}-${p(agora.getDate())}`;
}
/** An expiry as a line stores it: a date stays; a month alone (a GS1 code's day 00) is its last day; anything else none. */
export function diaDaValidade(v?: string | null): string | null {
  if (v && /^\d{4}-\d{2}-\d{2}$/.test(v)) return v;
  const m = v ? /^(\d{4})-(\d{2})$/.exec(v) : null;
  if (!m || Number(m[2]) < 1 || Number(m[2]) > 12) return null;
  return `${v}-${String(new Date(Date.UTC(Number(m[1]), Number(m[2]), 0)).getUTCDate()).padStart(2, "0")}`;
}
export const inicioDoMes = (agora = new Date()): string => hoje(agora).slice(0, 8) + "01";

export const liquidoDeBruto = (p: number, taxa: number): number => Math.round(p / (1 + taxa / 100));
export const brutoDeLiquido = (p: number, taxa: number): number => Math.round(p * (1 + taxa / 100));

/** A size in bytes: from 1 MiB megabytes with at most one decimal, below kilobytes rounded (at least 1). */
export function tamanho(bytes: number): string {
  if (bytes >= 1048576) return `${numero(bytes / 1048576, 1)} MB`;
  return `${Math.max(1, Math.round(bytes / 1024))} KB`;
}
