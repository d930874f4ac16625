// Batch states, inventory counts and the stock recalculation's sentence.
import { contagem, numero } from "../../util/formatos";

export type EstadoLote = "sem" | "expirado" | "aviso" | "ok";

/** A batch's state from its days to expiry (none without expiry) and its article's warning days. */
export function estadoLote(dias: number | null | undefined, aviso: number | null | undefined): EstadoLote {
  if (dias == null) return "sem";
  if (dias < 0) return "expirado";
  if (dias <= (aviso ?? 30)) return "aviso";
  return "ok";
}

/** The badge under a batch's expiry date, or null. */
export function seloValidade(dias: number | null | undefined, aviso: number | null | undefined): string | null {
  const e = estadoLote(dias, aviso);
  if (e === "expirado") return `Expirado há ${-(dias as number)} d`;
  if (e === "aviso") return dias === 0 ? "Expira hoje" : `Faltam ${dias} d`;
  return null;
}

/** A count field: undefined when blank (not counted), NaN when not a valid quantity, else the number. */
export function lerContado(texto: string): number | undefined {
  const t = String(texto ?? "").trim();
  if (t === "") return undefined;
  const n = Number(t.replace(/\s+/g, "").replace(",", "."));
  return Number.isFinite(n) && n >= 0 ? n : NaN;
}

/** Difference of a counted row (counted - stock), or null when the row is not counted or invalid. */
export function diferenca(texto: string, stock: number): number | null {
  const c = lerContado(texto);
  return c === undefined || Number.isNaN(c) ? null : c - stock;
}

export const temDiferenca = (d: number | null): boolean => d !== null && Math.abs(d) > 1e-9;

/** The count after a scan: the current count (blank is 0) raised by the quantity read, with a decimal comma. */
export function somarLeitura(texto: string, lida = 1): string {
  const c = lerContado(texto);
  const base = c === undefined || Number.isNaN(c) ? 0 : c;
  return numero(base + lida, 3).replace(/\u00a0/g, "");
}

export type LinhaInventario = { artigo_id: number; stock: number; custo_medio: number; contado: string };

/** The lines to issue, or the sentence that stops the save. */
export function linhasDoInventario(linhas: LinhaInventario[]): { artigo_id: number; quantidade: number }[] | string {
  const contadas = linhas.filter((l) => lerContado(l.contado) !== undefined);
  if (contadas.length === 0) return "Indique pelo menos uma quantidade contada.";
  if (contadas.some((l) => Number.isNaN(lerContado(l.contado)))) return "Há quantidades inválidas.";
  return contadas.map((l) => ({ artigo_id: l.artigo_id, quantidade: lerContado(l.contado) as number }));
}

/** The value of the differences at average cost (cêntimos). */
export const valorDasDiferencas = (linhas: LinhaInventario[]): number =>
  linhas.reduce((s, l) => {
    const d = diferenca(l.contado, l.stock);
    return temDiferenca(d) ? s + Math.round((d as number) * l.custo_medio) : s;
  }, 0);

/** The inventory document's note; `hoje` is YYYY-MM-DD. */
export const observacoesInventario = (hoje: string, n: number): string =>
  `Inventário de ${hoje.slice(8, 10)}/${hoje.slice(5, 7)}/${hoje.slice(0, 4)} \u2014 ${contagem(n, "artigo contado", "artigos contados")}`;

/** The sentence after a recalculation that applied. */
export const textoRecalculo = (existencias: number, lotes: number, saldos: number): string =>
  `Stock recalculado: ${existencias} existência(s) e ${lotes} lote(s) corrigidos; ${saldos} saldo(s) de movimentos refeitos.`;

export type LinhaLote = { dias_validade?: number | null; aviso_validade_dias?: number | null; quantidade: number; custo: number };

/** The batch screen's tiles: with stock, expiring and expired with stock, and the value at cost of all listed. */
export function resumoLotes(lotes: LinhaLote[]) {
  const comStock = lotes.filter((l) => l.quantidade > 0);
  const noEstado = (e: EstadoLote) => comStock.filter((l) => estadoLote(l.dias_validade, l.aviso_validade_dias) === e).length;
  return {
    comStock: comStock.length,
    aExpirar: noEstado("aviso"),
    expirados: noEstado("expirado"),
    valor: lotes.reduce((s, l) => s + Math.round(l.quantidade * l.custo), 0),
  };
}

/** The three-way switch of the batch screen: all, only "aviso", or only "expirado". */
export const filtrarLotes = <T extends LinhaLote>(lotes: T[], vista: "todos" | "aviso" | "expirado"): T[] =>
  vista === "todos" ? lotes : lotes.filter((l) => estadoLote(l.dias_validade, l.aviso_validade_dias) === vista);
