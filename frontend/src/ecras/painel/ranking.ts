// The ranking card's choice: what, period and order, kept in the browser.
import { lerLocal } from "../../util/armazenamento";

export type Escolha = { tipo: string; periodo: string; ordem: string };
export const CHAVE_RANKING = "mercalo.painel.top";
export const ESCOLHA_INICIAL: Escolha = { tipo: "artigos", periodo: "mes", ordem: "valor" };

export const TIPOS: { valor: string; titulo: string; unidade: string }[] = [
  { valor: "artigos", titulo: "Artigos mais vendidos", unidade: "unid." },
  { valor: "clientes", titulo: "Melhores clientes", unidade: "documentos" },
  { valor: "familias", titulo: "Famílias que mais vendem", unidade: "unid." },
  { valor: "vendedores", titulo: "Vendedores", unidade: "documentos" },
  { valor: "operadores", titulo: "Quem mais vendeu", unidade: "documentos" },
];
export const PERIODOS: { valor: string; rotulo: string }[] = [
  { valor: "hoje", rotulo: "hoje" },
  { valor: "semana", rotulo: "7 dias" },
  { valor: "mes", rotulo: "este mês" },
  { valor: "30dias", rotulo: "30 dias" },
  { valor: "ano", rotulo: "este ano" },
];

const tipoDe = (t: string) => TIPOS.find((x) => x.valor === t) ?? TIPOS[0];
export const contaDocumentos = (tipo: string): boolean => tipoDe(tipo).unidade === "documentos";

/** The order options: by value, then by quantity (units) or by number of documents. */
export const ordens = (tipo: string) => [
  { valor: "valor", rotulo: "por valor" },
  { valor: "quantidade", rotulo: contaDocumentos(tipo) ? "por n.º de documentos" : "por quantidade" },
];

export function lerEscolha(): Escolha {
  try {
    const e = JSON.parse(lerLocal(CHAVE_RANKING) || "null");
    const ok = e && TIPOS.some((t) => t.valor === e.tipo) && PERIODOS.some((p) => p.valor === e.periodo) && ["valor", "quantidade"].includes(e.ordem);
    return ok ? { tipo: e.tipo, periodo: e.periodo, ordem: e.ordem } : { ...ESCOLHA_INICIAL };
  } catch {
    return { ...ESCOLHA_INICIAL };
  }
}

export const tituloDoRanking = (tipo: string): string => tipoDe(tipo).titulo;

/** "<quantity> <unit>", "documento" for one document. */
export function quantidadeDoRanking(tipo: string, q: number, numero: (v: number) => string): string {
  const u = tipoDe(tipo).unidade;
  return `${numero(q)} ${u === "documentos" && q === 1 ? "documento" : u}`;
}
