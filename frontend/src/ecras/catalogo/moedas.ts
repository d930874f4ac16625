// Texts of the currency list.
import { numero } from "../../util/formatos";

export type Moeda = { codigo: string; descricao: string; simbolo: string; cambio: number; ativo: boolean; pos: boolean };

export const eBase = (m: Pick<Moeda, "codigo">): boolean => m.codigo === "AOA";

/** "Câmbio (Kz)": up to six decimals; "Sem câmbio" when the rate is 0. */
export const textoCambio = (cambio: number): string => (cambio > 0 ? numero(cambio, 6) : "Sem câmbio");

/** "1 Kz =": 1 / rate with the symbol; "—" for the base currency or without a rate. */
export const umKwanza = (m: Moeda): string =>
  eBase(m) || !(m.cambio > 0) ? "\u2014" : `${numero(1 / m.cambio, 6)} ${m.simbolo}`;

/** A typed rate: blanks removed, decimal comma accepted, not a number gives 0. */
export function lerCambio(texto: string): number {
  const n = Number(String(texto ?? "").replace(/\s+/g, "").replace(",", "."));
  return Number.isFinite(n) ? n : 0;
}
