// The board of quotations and orders as data: each document's column, the
// due-date badge of a card, and what a drop onto a column does.
import { data } from "../../util/formatos";

export type GrupoQuadro = "VENDAS" | "COMPRAS";
export type ColunaQuadro = "aberto" | "expirado" | "convertido" | "anulado";
export type Tom = "neutro" | "marca" | "ok" | "perigo" | "destaque";

export const COLUNAS_QUADRO: Record<GrupoQuadro, { id: ColunaQuadro; rotulo: string; tom: Tom }[]> = {
  VENDAS: [
    { id: "aberto", rotulo: "Em aberto", tom: "marca" },
    { id: "expirado", rotulo: "Expiradas", tom: "destaque" },
    { id: "convertido", rotulo: "Facturadas", tom: "ok" },
    { id: "anulado", rotulo: "Anuladas", tom: "perigo" },
  ],
  COMPRAS: [
    { id: "aberto", rotulo: "Em aberto", tom: "marca" },
    { id: "expirado", rotulo: "Fora do prazo", tom: "destaque" },
    { id: "convertido", rotulo: "Convertidas em V/Factura", tom: "ok" },
    { id: "anulado", rotulo: "Anuladas", tom: "perigo" },
  ],
};

/** The board's group from the address: COMPRAS, otherwise VENDAS. */
export const grupoDoQuadro = (g: string | null | undefined): GrupoQuadro => (g === "COMPRAS" ? "COMPRAS" : "VENDAS");

/** "Fechados nos últimos": days back from today, none for no limit. */
export const PERIODOS_QUADRO: { dias: number | null; rotulo: string }[] = [
  { dias: 30, rotulo: "30 dias" },
  { dias: 90, rotulo: "90 dias" },
  { dias: 365, rotulo: "12 meses" },
  { dias: null, rotulo: "Sempre" },
];

const diaUtc = (iso: string): number => Date.UTC(Number(iso.slice(0, 4)), Number(iso.slice(5, 7)) - 1, Number(iso.slice(8, 10)));

/** Whole days from `hoje` to `dia` (both YYYY-MM-DD…): negative when `dia` is past. */
export const diasAte = (hoje: string, dia: string): number => Math.round((diaUtc(dia) - diaUtc(hoje)) / 86_400_000);

/** `hoje` minus `dias` days, as YYYY-MM-DD. */
export function diasAntes(hoje: string, dias: number): string {
  const d = new Date(diaUtc(hoje) - dias * 86_400_000);
  return d.toISOString().slice(0, 10);
}

const venceAntes = (doc: any, hoje: string): boolean => !!doc.data_vencimento && String(doc.data_vencimento).slice(0, 10) < hoje;

export function colunaDoDocumento(doc: any, hoje: string): ColunaQuadro {
  if (doc.estado === "A") return "anulado";
  if (doc.estado === "F") return "convertido";
  return venceAntes(doc, hoje) ? "expirado" : "aberto";
}

/** The due-date badge of an open or expired card; none without a due date. */
export function prazoDoCartao(doc: any, hoje: string): { texto: string; tom: Tom } | null {
  if (!doc.data_vencimento) return null;
  const d = diasAte(hoje, String(doc.data_vencimento));
  const dias = (n: number) => `${n} ${n === 1 ? "dia" : "dias"}`;
  if (d < 0) return { texto: `Expirou há ${dias(-d)}`, tom: "perigo" };
  if (d === 0) return { texto: "Expira hoje", tom: "destaque" };
  return { texto: `Válida mais ${dias(d)}`, tom: d <= 7 ? "destaque" : "neutro" };
}

/** Only open or expired cards that were not imported can be dragged. */
export const podeArrastar = (doc: any, hoje: string): boolean =>
  !Number(doc.importado) && ["aberto", "expirado"].includes(colunaDoDocumento(doc, hoje));

/** Whether a column takes the dragged card, with the session's permissions. */
export function aceitaLargar(destino: ColunaQuadro, doc: any, grupo: GrupoQuadro, hoje: string, tem: (p: string) => boolean): boolean {
  if (!podeArrastar(doc, hoje)) return false;
  if (destino === "convertido") return tem(grupo === "COMPRAS" ? "compras.fatura" : "vendas.fatura");
  if (destino === "anulado") return tem("documentos.anular");
  return false;
}

export type Largada = { ir: string; aviso: string | null } | { anular: number };

/** What dropping a card on a column that takes it does. */
export function efeitoDeLargar(destino: "convertido" | "anulado", doc: any, grupo: GrupoQuadro, hoje: string): Largada {
  if (destino === "anulado") return { anular: Number(doc.id) };
  const aviso = venceAntes(doc, hoje) ? `${doc.numero_doc} expirou a ${data(doc.data_vencimento)}: confirme os preços antes de gravar.` : null;
  return { ir: `/documentos/novo/${grupo === "COMPRAS" ? "FC" : "FT"}?origem=${doc.id}`, aviso };
}
