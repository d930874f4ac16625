// The arithmetic of a document being composed: the values of each line, the
// totals, the withholdings and the amount to pay. The issuing method computes
// the same figures again; these are the ones the screen shows before it.
import { arred, descontoCombinado } from "../../pos/venda";

export type LinhaValores = {
  /** Quantity. */
  q: number;
  /** Unit price in cêntimos of the price currency, without VAT. */
  preco: number;
  /** Unit price with VAT in cêntimos, when kept from the article. */
  pvp?: number | null;
  /** Line discount %. */
  desconto: number;
  /** VAT %. */
  taxa: number;
};

export type Valores = { bruto: number; descLinha: number; descGlobal: number; desc: number; liq: number; iva: number; total: number };

export type Modo = {
  /** Prices with VAT (sales types with the option on). */
  comIva: boolean;
  /** Stock documents carry no VAT. */
  semIva?: boolean;
  /** Exchange rate of a foreign-currency purchase (1 otherwise). */
  cambio?: number;
  /** Global discount %. */
  global: number;
};

export function valoresLinha(l: LinhaValores, m: Modo): Valores {
  const d = Number(l.desconto) || 0;
  const t = Number(l.taxa) || 0;
  const D = descontoCombinado(d, Number(m.global) || 0);
  if (m.comIva && !m.semIva) {
    const U = l.pvp ?? arred((l.preco * (100 + t)) / 100);
    const W = arred(l.q * U);
    const L = arred((W * d) / 100);
    const T = arred((W * D) / 100);
    const total = W - T;
    const iva = arred((total * t) / (100 + t));
    const semIva = (x: number) => arred((x * 100) / (100 + t));
    const desc = semIva(T);
    const descLinha = semIva(L);
    const liq = total - iva;
    return { bruto: liq + desc, descLinha, descGlobal: desc - descLinha, desc, liq, iva, total };
  }
  const bruto = arred(l.q * arred(l.preco * (m.cambio && m.cambio > 0 ? m.cambio : 1)));
  const descLinha = arred((bruto * d) / 100);
  const desc = arred((bruto * D) / 100);
  const liq = bruto - desc;
  const iva = m.semIva ? 0 : arred((liq * t) / 100);
  return { bruto, descLinha, descGlobal: desc - descLinha, desc, liq, iva, total: liq + iva };
}

export type Retencao = { codigo: string; descricao?: string; percentagem: number; base: string };

export type Totais = Valores & { linhas: Valores[]; retencao: number; aPagar: number };

/** Withholding of one rate on a document: on its VAT when the base is IVA, else on its net. */
export const valorRetencao = (r: Retencao, liq: number, iva: number): number =>
  arred(((r.base === "IVA" ? iva : liq) * Number(r.percentagem)) / 100);

export function totaisDocumento(linhas: LinhaValores[], m: Modo, retencoes: Retencao[] = []): Totais {
  const vs = linhas.map((l) => valoresLinha(l, m));
  const soma = (k: keyof Valores) => vs.reduce((a, v) => a + v[k], 0);
  const t = {
    bruto: soma("bruto"), descLinha: soma("descLinha"), descGlobal: soma("descGlobal"), desc: soma("desc"),
    liq: soma("liq"), iva: soma("iva"), total: soma("total"),
  };
  const retencao = m.semIva ? 0 : retencoes.reduce((a, r) => a + valorRetencao(r, t.liq, t.iva), 0);
  return { ...t, linhas: vs, retencao, aPagar: t.total - retencao };
}

/** The article's unit price on a new line: purchases its cost, stock documents its average cost, else the level's price. */
export function precoBase(artigo: any, ecra: "venda" | "compra" | "stock", nivel: number, cambio: number, estrangeira: boolean): number {
  let p: number;
  if (ecra === "compra") p = Number(artigo.custo ?? artigo.custo_medio ?? 0);
  else if (ecra === "stock") p = Number(artigo.custo_medio ?? 0);
  else {
    const n = Math.min(4, Math.max(1, Math.trunc(nivel) || 1));
    p = Number(artigo[`preco${n}`]) > 0 ? Number(artigo[`preco${n}`]) : Number(artigo.preco1 ?? 0);
  }
  if (ecra === "compra" && estrangeira && cambio > 0) p = arred(p / cambio);
  return p;
}

/** Quantities kept to three decimals. */
export const tresDecimais = (q: number): number => Math.round(q * 1000) / 1000;

/**
 * Caps the lines of a credit note by what is still creditable per article: each
 * line takes at most what is left, which that line then uses up; lines left
 * with nothing are dropped.
 */
export function limitarCreditavel<T extends { artigo_id?: number | null; quantidade: number }>(
  linhas: T[],
  disponivel: Map<number, number>,
): (T & { maximo: number })[] {
  const resta = new Map(disponivel);
  const saida: (T & { maximo: number })[] = [];
  for (const l of linhas) {
    const id = Number(l.artigo_id);
    const livre = resta.get(id) ?? 0;
    const q = tresDecimais(Math.min(l.quantidade, livre));
    resta.set(id, tresDecimais(livre - q));
    if (q > 0) saida.push({ ...l, quantidade: q, maximo: q });
  }
  return saida;
}

/** Adds a quantity to the line with the same article and batch, when the type sums repeated articles. */
export function juntarOuAcrescentar<T extends { artigo_id?: number | null; lote?: string | null; quantidade: number }>(
  linhas: T[],
  nova: T,
  somar: boolean,
): T[] {
  if (somar) {
    const i = linhas.findIndex((l) => l.artigo_id === nova.artigo_id && (l.lote ?? "") === (nova.lote ?? ""));
    if (i >= 0) return linhas.map((l, k) => (k === i ? { ...l, quantidade: tresDecimais(l.quantidade + nova.quantidade) } : l));
  }
  return [...linhas, nova];
}
