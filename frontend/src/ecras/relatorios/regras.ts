// The rules of the sales reports: the views and their groups, the period a
// view moves to, the rows the screen asks for, the table's columns and totals,
// the synthesis maths and the inventory dialog's year and warnings.
import type { RelatorioCortado } from "../../chamadas/relatorios";
import { contagem, numero } from "../../util/formatos";

export type Vista = { id: string; rotulo: string };
export const VISTAS: Vista[] = [
  { id: "sintese", rotulo: "Relatório síntese (ano a ano)" },
  { id: "dia", rotulo: "Venda diária" },
  { id: "mes", rotulo: "Por mês" },
  { id: "artigo", rotulo: "Por artigo" },
  { id: "familia", rotulo: "Por família" },
  { id: "cliente", rotulo: "Por cliente" },
  { id: "operador", rotulo: "Por operador" },
  { id: "vendedor", rotulo: "Por vendedor" },
  { id: "pagamento", rotulo: "Por forma de pagamento" },
  { id: "posto", rotulo: "Por posto" },
  { id: "armazem", rotulo: "Por loja (armazém)" },
  { id: "mes_armazem", rotulo: "Lojas por mês" },
  { id: "artigo_operador", rotulo: "Artigos por operador" },
  { id: "artigo_entidade", rotulo: "Artigos por entidade" },
  { id: "documento", rotulo: "Detalhe de documentos" },
  { id: "iva", rotulo: "Mapa de IVA" },
  { id: "iva_dia", rotulo: "Mapa de imposto por dia" },
  { id: "iva_familia", rotulo: "Mapa de imposto por família" },
  { id: "irt_c", rotulo: "IRT Grupo C (por mês)" },
];
export type Grupo = { id: string; rotulo: string; vistas: string[] };
export const GRUPOS: Grupo[] = [
  { id: "vendas", rotulo: "Vendas", vistas: ["sintese", "dia", "mes", "artigo", "familia", "cliente"] },
  { id: "equipa", rotulo: "Operadores, postos e lojas", vistas: ["operador", "vendedor", "posto", "armazem", "mes_armazem", "artigo_operador"] },
  { id: "documentos", rotulo: "Pagamentos e documentos", vistas: ["pagamento", "artigo_entidade", "documento"] },
  { id: "impostos", rotulo: "Impostos", vistas: ["iva", "iva_dia", "iva_familia", "irt_c"] },
];
export const rotuloVista = (id: string): string => VISTAS.find((v) => v.id === id)?.rotulo ?? id;
export const grupoDe = (vista: string): Grupo => GRUPOS.find((g) => g.vistas.includes(vista)) ?? GRUPOS[0];

/** The view a group tab selects: the current one when it belongs, else the group's first ("dia" for Vendas). */
export function vistaDoGrupo(grupo: Grupo, actual: string): string {
  if (grupo.vistas.includes(actual)) return actual;
  return grupo.id === "vendas" ? grupo.vistas[1] : grupo.vistas[0];
}

/** The period once a view is chosen by the user: a monthly view within one month starts on 1 January of the end's year. */
export function periodoAoEscolher(vista: string, de: string, ate: string): { de: string; ate: string } {
  if ((vista === "mes" || vista === "mes_armazem") && de.slice(0, 7) === ate.slice(0, 7)) return { de: `${ate.slice(0, 4)}-01-01`, ate };
  return { de, ate };
}

export const MESES = ["Janeiro", "Fevereiro", "Março", "Abril", "Maio", "Junho", "Julho", "Agosto", "Setembro", "Outubro", "Novembro", "Dezembro"];
/** "2026-03" → "Março de 2026". */
export const nomeDoMes = (chave: string): string => {
  const m = /^(\d{4})-(\d{2})/.exec(chave);
  return m ? `${MESES[Number(m[2]) - 1]} de ${m[1]}` : chave;
};

/** The heading of the key column. */
export function tituloChave(vista: string): string {
  if (vista === "dia") return "Dia";
  if (vista === "mes") return "Mês";
  const r = rotuloVista(vista).replace(/^Por /, "");
  return r.charAt(0).toUpperCase() + r.slice(1);
}

export type LinhaRelatorio = { chave: string; docs?: number; quantidade?: number; liquido?: number; iva?: number; total?: number; lucro?: number; irt?: number };
export type ColunaNumerica = { id: keyof LinhaRelatorio; titulo: string; dinheiro: boolean };
const NUMERICAS: (ColunaNumerica & { sempre?: boolean })[] = [
  { id: "docs", titulo: "Docs", dinheiro: false },
  { id: "quantidade", titulo: "Quantidade", dinheiro: false },
  { id: "liquido", titulo: "Líquido", dinheiro: true },
  { id: "iva", titulo: "IVA", dinheiro: true },
  { id: "total", titulo: "Total", dinheiro: true, sempre: true },
  { id: "lucro", titulo: "Margem bruta", dinheiro: true },
  { id: "irt", titulo: "IRT Grupo C", dinheiro: true },
];
/** The numeric columns of a report: each one some row carries, "Total" always. */
export const colunasNumericas = (linhas: Partial<LinhaRelatorio>[]): ColunaNumerica[] =>
  NUMERICAS.filter((c) => c.sempre || linhas.some((l) => l[c.id] !== undefined && l[c.id] !== null)).map(({ id, titulo, dinheiro }) => ({ id, titulo, dinheiro }));

/** How many rows of a grouping the screen shows; the others come summed in one "restantes" row. */
export const PRIMEIRAS = 200;
// Views of a row per day, month or tax rate stay whole: their length follows the
// calendar, not the number of articles, customers or documents.
const INTEIRAS = new Set(["dia", "mes", "irt_c", "mes_armazem", "mes_posto", "iva", "iva_dia"]);
/** The `primeiras` the screen sends for a view (none for a view that stays whole). */
export const primeirasDe = (vista: string): number | undefined => (INTEIRAS.has(vista) ? undefined : PRIMEIRAS);

export type Restantes = Partial<LinhaRelatorio> & { linhas: number };
/** The rows and the remainder of an answer, whole (an array) or cut (`primeiras`). */
export function partesDoRelatorio(r: LinhaRelatorio[] | RelatorioCortado<LinhaRelatorio> | null | undefined): { linhas: LinhaRelatorio[]; restantes: Restantes | null } {
  if (!r) return { linhas: [], restantes: null };
  if (Array.isArray(r)) return { linhas: r, restantes: null };
  return { linhas: r.linhas ?? [], restantes: r.restantes ?? null };
}
/** The label of the remainder row: "Restantes (1 linha)", "Restantes (99 800 linhas)". */
export const rotuloRestantes = (n: number): string => `Restantes (${numero(n)} ${n === 1 ? "linha" : "linhas"})`;

export function somas(linhas: Partial<LinhaRelatorio>[], colunas: ColunaNumerica[]): Record<string, number> {
  const r: Record<string, number> = {};
  for (const c of colunas) r[c.id] = linhas.reduce((s, l) => s + (Number(l[c.id]) || 0), 0);
  return r;
}

/** "6,5" → 6.5; not a number between 0 and 100 → null. */
export function lerTaxa(texto: string): number | null {
  const t = texto.trim().replace(",", ".");
  if (!/^\d+(\.\d+)?$/.test(t)) return null;
  const v = Number(t);
  return v <= 100 ? v : null;
}
export const textoTaxa = (v: number): string => String(v).replace(".", ",");

// ---- the synthesis -----------------------------------------------------------

export type MesSintese = { mes: number; atual?: number | null; anterior?: number | null };
export type LinhaSintese = {
  mes: number; atual: number | null; anterior: number | null; variacao: number | null; percentagem: number | null;
  acumAnterior: number | null; acumAtual: number | null;
};
const valorOuNada = (v: number | null | undefined): number | null => (v === undefined || v === null ? null : v);

/** Each month with its variation, percentage (none without both values or with a previous 0) and running sums. */
export function linhasSintese(meses: MesSintese[]): LinhaSintese[] {
  let somaA = 0;
  let somaP = 0;
  return meses.map((m) => {
    const atual = valorOuNada(m.atual);
    const anterior = valorOuNada(m.anterior);
    somaA += atual ?? 0;
    somaP += anterior ?? 0;
    const ambos = atual !== null && anterior !== null;
    return {
      mes: m.mes, atual, anterior,
      variacao: ambos ? atual! - anterior! : null,
      percentagem: ambos && anterior !== 0 ? ((atual! - anterior!) / Math.abs(anterior!)) * 100 : null,
      acumAtual: atual !== null || somaA !== 0 ? somaA : null,
      acumAnterior: anterior !== null || somaP !== 0 ? somaP : null,
    };
  });
}

export type ResumoAno = { total: number | null; media: number | null; melhor: number | null };
/** The year's footer figures: the sum of the months with values, the monthly mean and the best month (the earlier on ties). */
export function resumoAno(valores: (number | null)[]): ResumoAno {
  let total = 0;
  let n = 0;
  let melhor: number | null = null;
  valores.forEach((v, i) => {
    if (v === null) return;
    total += v;
    n++;
    if (melhor === null || v > valores[melhor]!) melhor = i;
  });
  return { total: n ? total : null, media: n ? Math.round(total / n) : null, melhor: melhor === null ? null : melhor + 1 };
}

/** "+12,5%", "-3,0%", or "—". */
export const textoPercentagem = (p: number | null): string =>
  p === null ? "—" : `${p > 0 ? "+" : ""}${p.toFixed(1).replace(".", ",")}%`;

// ---- the inventory dialog ------------------------------------------------------

/** The year the inventory dialog opens on: the previous one from January to March. */
export const anoInventarioInicial = (hoje: string): number => {
  const ano = Number(hoje.slice(0, 4));
  return Number(hoje.slice(5, 7)) <= 3 ? ano - 1 : ano;
};

/** The warning of the articles left out for a negative stock. */
export function avisoNegativos(referencias: string[]): string | null {
  const n = referencias.length;
  if (!n) return null;
  const lista = referencias.slice(0, 3).join(", ") + (n > 3 ? "…" : "");
  const frase = contagem(n, "artigo tinha existência negativa e fica de fora", "artigos tinham existência negativa e ficam de fora");
  return `${frase} (${lista}). Corrija com um Inventário ou o Recálculo de Stock antes de entregar.`;
}

/** The warning after a purchases file with supplier documents lacking their four signature characters. */
export const avisoSemAssinatura = (n: number): string | null =>
  n > 0 ? `${n} documento(s) de fornecedor sem os 4 caracteres de assinatura (exportados com "0").` : null;

/** The screen's first state: the view named by `agrupar` (the period stays as it is), else "dia"; this month up to today. */
export function estadoInicial(consulta: string, hoje: string): { vista: string; de: string; ate: string } {
  const pedida = new URLSearchParams(consulta).get("agrupar");
  return { vista: VISTAS.some((v) => v.id === pedida) ? pedida! : "dia", de: hoje.slice(0, 8) + "01", ate: hoje };
}
