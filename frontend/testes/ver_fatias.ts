// A look at work built a slice at a time (a printout, a spreadsheet): the
// button is pressed and the page looked at between turns of the event loop.
import { act } from "preact/test-utils";
import { expect } from "vitest";

export type Vista = { linhas: number; texto: string };

// Counted by their tables' bodies: a look over thousands of rows would cost more than a slice.
const linhasNaArea = () => [...document.querySelectorAll("#print-area tbody")].reduce((n, t) => n + t.childElementCount, 0);

/** Until `feito`, notes at each turn the rows in the print area and the words of `botao`. */
export async function ver(botao: HTMLButtonElement, feito: () => boolean): Promise<Vista[]> {
  const vistas: Vista[] = [];
  for (let i = 0; i < 2_000 && !feito(); i++) {
    vistas.push({ linhas: linhasNaArea(), texto: botao.textContent ?? "" });
    await new Promise((r) => setTimeout(r, 0));
  }
  expect(feito()).toBe(true);
  return vistas;
}

/** Presses `botao`, then looks as `ver` does. */
export async function premirEVer(botao: HTMLButtonElement, feito: () => boolean): Promise<Vista[]> {
  await act(() => botao.click());
  return ver(botao, feito);
}

/** The shares the button said ("A preparar… 40 %"), in the order seen. */
export const progressos = (vistas: Vista[]): number[] =>
  vistas.map((v) => /^A preparar… (\d+) %$/.exec(v.texto)?.[1]).filter((p) => p !== undefined).map(Number);

/** Built over several turns with its progress shown: a look found part of the `total` rows, and a share between none and all said. */
export function construidaEmFatias(vistas: Vista[], total: number): void {
  expect(vistas.some((v) => v.linhas > 0 && v.linhas < total)).toBe(true);
  expect(progressos(vistas).some((p) => p > 0 && p < 100)).toBe(true);
}
