// Prices, margins, codes and bulk changes of the article record, as the
// record dialog and the bulk-change bar compute them.
import { digitoCerto } from "../../util/codigos";
import { brutoDeLiquido, contagem, data, liquidoDeBruto, numero } from "../../util/formatos";

/** Initial PVP text of one price level: the stored pvp while its net still matches, else the gross of the net. */
export function pvpInicial(preco: number, pvp: number | null | undefined, taxa: number): number {
  if (pvp != null && pvp > 0 && liquidoDeBruto(pvp, taxa) === preco) return pvp;
  return brutoDeLiquido(preco, taxa);
}

/** Margin over cost in percent; null without a cost. */
export function margem(liquido: number, custo: number): number | null {
  if (!(custo > 0)) return null;
  return ((liquido - custo) / custo) * 100;
}

/** The margin's text (two decimals, decimal comma); "" without a cost. */
export function textoMargem(liquido: number, custo: number): string {
  const m = margem(liquido, custo);
  return m === null ? "" : numero(m, 2, 2);
}

/** The PVP (with VAT) a typed margin gives; null when the margin is not a number or there is no cost. */
export function pvpDaMargem(custo: number, texto: string, taxa: number): number | null {
  const m = Number(String(texto).trim().replace(",", "."));
  if (!(custo > 0) || String(texto).trim() === "" || !Number.isFinite(m)) return null;
  return brutoDeLiquido(Math.round(custo * (1 + m / 100)), taxa);
}

export const AVISO_DIGITO = "O último algarismo não bate com os outros (EAN/UPC): confirme o código.";

/** The check-digit warning for an EAN/UPC code, or null. */
export const avisoDigito = (codigo: string): string | null => (digitoCerto(codigo) === false ? AVISO_DIGITO : null);

/** The promotion badge of the record, or null without a discount. Dates are YYYY-MM-DD. */
export function seloPromocao(desconto: number, inicio: string | null, fim: string | null, hoje: string): string | null {
  if (!(desconto > 0)) return null;
  if (inicio && inicio > hoje) return `Começa a ${data(inicio)}`;
  if (fim && fim < hoje) return "Terminada";
  return `Em promoção \u2212${numero(desconto, 2)}%`;
}

/** The bulk percentage when valid (not 0, above -100, at most 1000; decimal comma accepted), else null. */
export function lerPercentagem(texto: string): number | null {
  const t = String(texto ?? "").trim().replace(",", ".");
  if (t === "") return null;
  const p = Number(t);
  if (!Number.isFinite(p) || p === 0 || p <= -100 || p > 1000) return null;
  return p;
}

export const ARREDONDAMENTOS = [0, 1, 5, 10, 50, 100, 500];

/** PVP 1 (cêntimos) after a bulk change of p percent, rounded to the nearest multiple of d kwanzas (halves up). */
export function precoAjustado(pvp: number, p: number, d: number): number {
  let novo = Math.round(pvp * (1 + p / 100));
  if (d > 0) novo = Math.floor((novo + 50 * d) / (100 * d)) * 100 * d;
  return Math.max(0, novo);
}

/** How many articles the chosen variant values make: the product over the axes that have values. */
export function contagemVariantes(eixos: { valores: string[] }[]): number {
  const com = eixos.filter((e) => e.valores.length > 0);
  return com.length === 0 ? 0 : com.reduce((n, e) => n * e.valores.length, 1);
}

/** An axis' values: the chosen chips, then the comma-separated extras (trimmed, empty ones dropped). */
export const valoresDoEixo = (escolhidos: string[], outros: string): string[] => [
  ...escolhidos,
  ...outros.split(",").map((v) => v.trim()).filter((v) => v !== ""),
];

/** The sentence under a reference or code that another article already has. */
export const textoCodigoUsado = (a: { referencia: string; descricao: string; ativo: boolean | number }): string =>
  `Já está no artigo ${a.referencia} «${a.descricao}»${a.ativo ? "" : " (desactivado)"}.`;

/** The toast after creating variants: its title and the description listing the first four new references. */
export function textoVariantes(criados: { referencia: string }[], existentes: number): { titulo: string; descricao: string } {
  const n = criados.length;
  const titulo = contagem(n, "variante criada", "variantes criadas") + (existentes > 0 ? ` (${existentes} já existiam)` : "") + ".";
  const refs = criados.slice(0, 4).map((c) => c.referencia).join(", ");
  return { titulo, descricao: n > 4 ? refs + "\u2026" : refs };
}

/** The button of the variants dialog. */
export const botaoVariantes = (n: number): string => "Criar " + contagem(n, "artigo");

/** The toast after artigos.eliminar: deleted, or left inactive because it was used. */
export function textoEliminado(r: { eliminado: boolean; documentos: number }): { titulo: string; descricao?: string } {
  if (r.eliminado) return { titulo: "Artigo eliminado." };
  const usado = r.documentos > 0 ? `${r.documentos} documento(s)` : "movimentos de stock ou ligações";
  return {
    titulo: "O artigo ficou desactivado",
    descricao: `Já tinha ${usado}: deixa de aparecer nas vendas e pode reactivá-lo na ficha (estado «Inactivos»).`,
  };
}

/** A new record: the branch profile's defaults, VAT rate 1, family 1, active, and the scanned or passed code. */
export function registoNovo(
  novo: Record<string, unknown> | undefined,
  unidades: { id: number; abreviatura?: string }[],
  codigo?: string,
): Record<string, any> {
  const tipo = novo?.tipo === "S" ? "S" : "P";
  const unidade = unidades.find((u) => novo?.unidade && u.abreviatura === novo.unidade)?.id ?? 1;
  return {
    tipo, unidade_id: unidade, taxa_iva_id: 1, familia_id: 1, ativo: 1,
    controla_stock: tipo === "P" && novo?.controla_stock !== false ? 1 : 0,
    controla_lote: novo?.controla_lote ? 1 : 0,
    codigo_barras: codigo ?? "", descricao: "", referencia: "", aviso_validade_dias: 30, tipo_inventario: "M",
  };
}

/** A clone: every field but id, reference, barcode and stock, the cost typed, " (cópia)" and active. */
export function registoClonado(a: Record<string, any>, custo: number): Record<string, any> {
  const { id: _i, referencia: _r, codigo_barras: _c, stock: _s, ...resto } = a;
  return { ...resto, referencia: "", codigo_barras: "", custo, descricao: `${a.descricao ?? ""} (cópia)`, ativo: 1 };
}

export const TIPOS_INVENTARIO: [string, string][] = [
  ["M", "Mercadorias"], ["P", "Matérias-primas, subsidiárias e de consumo"], ["A", "Produtos acabados e intermédios"],
  ["S", "Subprodutos, desperdícios e refugos"], ["T", "Produtos e trabalhos em curso"],
];
