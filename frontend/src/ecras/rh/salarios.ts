// Payroll rules: rubric hints, advance instalments, payslip line order, the
// rubric-map file name and the bank sheet.
import { csv } from "../../util/csv";
import { valorSimples } from "../../util/formatos";
import { anoMes } from "./periodo";

export type LinhaRecibo = { rubrica: string; descricao: string; quantidade?: number | null; valor: number; tipo: string };
export type LinhaMapa = { nome: string; nif?: string | null; banco?: string | null; iban?: string | null; liquido: number; [k: string]: unknown };

/** The hint under the change line for the chosen rubric. */
export function dicaRubrica(codigo: string): string {
  if (codigo === "006") return "Quantidade = n.º de horas; o valor é calculado pelo valor/hora e o acréscimo configurado.";
  if (codigo === "101") return "Quantidade = n.º de dias de falta; desconta o valor/dia do salário base.";
  if (codigo === "004" || codigo === "005") return "Quantidade = % do salário base (vazio = 50%) ou indique um valor fixo.";
  return "Indique o valor do mês para esta rubrica.";
}

/** A typed quantity with a decimal comma; null when empty or not a number. */
export function lerQuantidade(t: string): number | null {
  const s = String(t ?? "").trim().replace(/\s/g, "").replace(",", ".");
  if (!s) return null;
  const n = Number(s);
  return Number.isFinite(n) ? n : null;
}

/** Cêntimos per instalment of an advance (the floor). */
export const parcelaAdiantamento = (valor: number, parcelas: number): number => Math.floor(valor / Math.max(1, parcelas));

/** Earnings first, then deductions, each in its order. */
export const linhasDoRecibo = <T extends { tipo: string }>(linhas: T[]): T[] =>
  [...linhas.filter((l) => l.tipo === "REMUNERACAO"), ...linhas.filter((l) => l.tipo !== "REMUNERACAO")];

/**
 * The name of a rubric in its maps: that of the rubric table, never the text
 * of one payslip line (a change may carry its own, "Inventário de fim de ano"
 * on overtime); lines outside the table (INSS, IRT) keep their own text.
 */
export const descricaoDaRubrica = (codigo: string, rubricas: { codigo: string; descricao: string }[], daLinha?: string | null): string =>
  rubricas.find((r) => r.codigo === codigo)?.descricao ?? daLinha ?? codigo;

/** "Mapa_<description with runs of other than letters and digits as _>_<ano>-<MM>.xlsx". */
export const nomeMapaRubrica = (descricao: string, ano: number, mes: number): string =>
  `Mapa_${descricao.replace(/[^\p{L}\p{N}]+/gu, "_")}_${anoMes(ano, mes)}.xlsx`;

/** The bank CSV: heading and one line per employee (value "1234,56"), every line ended by CR LF. */
export const csvBanco = (linhas: LinhaMapa[]): string =>
  csv([["Nome", "NIF", "Banco", "IBAN", "Valor"], ...linhas.map((l) => [l.nome, l.nif ?? "", l.banco ?? "", l.iban ?? "", valorSimples(Number(l.liquido) || 0)])]) + "\r\n";

/** The transfers of the dialog and the letter: the lines with a positive net. */
export const transferencias = (linhas: LinhaMapa[]): LinhaMapa[] => linhas.filter((l) => Number(l.liquido) > 0);
