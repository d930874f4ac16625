// The column chart's arithmetic: the axis ticks, their labels and the bars' geometry.
import { numero } from "../util/formatos";

export const OCULTO_EIXO = "•••";

/** Ticks for the largest value: a step of 1, 2, 2,5, 5 or 10 times a power of ten, about four of them. */
export function marcasDoEixo(maior: number): number[] {
  if (!(maior > 0)) return [0];
  const bruto = maior / 4;
  const potencia = 10 ** Math.floor(Math.log10(bruto));
  const passo = [1, 2, 2.5, 5, 10].map((f) => f * potencia).find((p) => p >= bruto) ?? 10 * potencia;
  const marcas: number[] = [];
  for (let i = 0; i * passo <= maior + passo / 1000; i++) marcas.push(i * passo);
  if (marcas[marcas.length - 1] < maior) marcas.push(marcas.length * passo);
  return marcas;
}

/**
 * The axis labels of the ticks, all in the unit of the largest: "0", "0,5 mil M",
 * "1 mil M"; "1,5 M"; "25 mil"; "950". Bullets above 0 when amounts are hidden.
 */
export function rotulosDoEixo(marcas: number[], oculto: boolean): string[] {
  const maior = Math.max(0, ...marcas.map(Math.abs));
  const [divisor, unidade] = maior >= 1e9 ? [1e9, " mil M"] : maior >= 1e6 ? [1e6, " M"] : maior >= 1e4 ? [1e3, " mil"] : [1, ""];
  return marcas.map((kz) => (oculto && kz > 0 ? OCULTO_EIXO : kz === 0 ? "0" : numero(kz / divisor, 2) + unidade));
}

/** One value's axis label, as rotulosDoEixo. */
export const rotuloDoEixo = (kz: number, oculto: boolean): string => rotulosDoEixo([kz], oculto)[0];

export const MARGENS = { esquerda: 48, direita: 8, topo: 10, baixo: 26 };

/** The left margin that holds the longest label: about 6,5 pixels a character of the 11 px axis, 48 at least. */
export const margemDoEixo = (rotulos: string[]): number =>
  Math.max(MARGENS.esquerda, Math.ceil(8 + 6.5 * Math.max(0, ...rotulos.map((r) => r.length))));

/** Each value's slot and bar: bars at most 24 and at least 2 pixels wide, a label under every ceil(n / 8)-th slot. */
export function geometria(n: number, largura: number, esquerda = MARGENS.esquerda) {
  const util = Math.max(200, largura) - esquerda - MARGENS.direita;
  const slot = n > 0 ? util / n : util;
  const barra = Math.max(2, Math.min(24, slot - 2));
  return { slot, barra, cadaRotulo: Math.max(1, Math.ceil(n / 8)) };
}

/** A bar's path with its top corners rounded by min(4, height, half the width). */
export function caminhoDaBarra(x: number, y: number, l: number, a: number): string {
  const r = Math.max(0, Math.min(4, a, l / 2));
  return `M${x},${y + a}V${y + r}Q${x},${y} ${x + r},${y}H${x + l - r}Q${x + l},${y} ${x + l},${y + r}V${y + a}Z`;
}
