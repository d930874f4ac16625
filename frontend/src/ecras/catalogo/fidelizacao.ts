// Loyalty arithmetic: the return rate and the manual adjustment's check.
import { numero } from "../../util/formatos";

/** Percent of what a customer pays that comes back in points; 0 without a purchase per point. */
export const taxaRetorno = (compra_por_ponto: number, valor_ponto: number): number =>
  compra_por_ponto > 0 ? (valor_ponto / compra_por_ponto) * 100 : 0;

/** The explanation under the rules. */
export const textoRetorno = (compra_por_ponto: number, valor_ponto: number): string =>
  `O cliente recebe ${numero(taxaRetorno(compra_por_ponto, valor_ponto), 2)}% do que paga em pontos. ` +
  "O que paga com pontos não dá pontos. No documento os pontos são um meio de pagamento («DE» no SAF-T), " +
  "não um desconto: o total e o IVA não mudam. As notas de crédito retiram os pontos ganhos e devolvem em " +
  "pontos o que foi pago com pontos; anular um documento reverte os seus pontos.";

/** An adjustment may go when the points are a non-zero whole number and the motive has 3 characters or more. */
export function ajustePossivel(pontos: string, motivo: string): boolean {
  const p = Number(String(pontos ?? "").trim());
  return String(pontos ?? "").trim() !== "" && Number.isInteger(p) && p !== 0 && motivo.trim().length >= 3;
}
