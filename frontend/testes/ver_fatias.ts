// A look at work built a slice at a time (a printout, a spreadsheet): at every
// drawing of a button's words (`rotuloProgresso`, watched by the test file's
// mock of impressao/em_fatias through `vigiarRotulos`), the words and the rows
// in the print area then.
import { act } from "preact/test-utils";
import { expect } from "vitest";

export type Vista = { linhas: number; texto: string };

// Counted by their tables' bodies: a look over thousands of rows would cost more than a slice.
const linhasNaArea = () => [...document.querySelectorAll("#print-area tbody")].reduce((n, t) => n + t.childElementCount, 0);

let vistas: Vista[] = [];

/** `rotuloProgresso` noting each of its answers with the rows in the print area. */
export const vigiarRotulos = (real: (rotulo: string, progresso: number | null) => string) => (rotulo: string, progresso: number | null): string => {
  const texto = real(rotulo, progresso);
  vistas.push({ linhas: linhasNaArea(), texto });
  return texto;
};

/** Presses `botao` (unless `premir` is false) and answers what was drawn until `feito`, after `antes`. */
export async function premirEVer(botao: HTMLButtonElement, feito: () => boolean, antes: Vista[] = [], premir = true): Promise<Vista[]> {
  vistas = antes;
  if (premir) await act(() => botao.click());
  for (let i = 0; i < 2_000 && !feito(); i++) await new Promise((r) => setTimeout(r, 0));
  expect(feito()).toBe(true);
  return vistas;
}

/** The shares said ("A preparar… 40 %"), in the order drawn. */
export const progressos = (vistas: Vista[]): number[] =>
  vistas.map((v) => /^A preparar… (\d+) %$/.exec(v.texto)?.[1]).filter((p) => p !== undefined).map(Number);

/** Built over several turns with its progress shown: a drawing found part of the `total` rows, and a share between none and all said. */
export function construidaEmFatias(vistas: Vista[], total: number): void {
  expect(vistas.some((v) => v.linhas > 0 && v.linhas < total && /^A preparar… \d+ %$/.test(v.texto))).toBe(true);
  expect(progressos(vistas).some((p) => p > 0 && p < 100)).toBe(true);
}
