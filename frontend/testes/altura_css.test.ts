// @vitest-environment happy-dom
// The toasts' strip height in its CSS variable, which places an open dialog's
// layer below the strip: written as the strip changes, except while a press of
// the pointer is held, when it waits for the release (a layer that moved under
// the press would take the press away from the control it began on).
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { alturaNaVariavel } from "../src/ui/altura_css";

let observado: (() => void) | null = null;
beforeEach(() => {
  vi.stubGlobal("ResizeObserver", class {
    constructor(private f: () => void) {}
    observe() { observado = this.f; }
    disconnect() { observado = null; }
  });
});
afterEach(() => vi.unstubAllGlobals());

const variavel = () => document.documentElement.style.getPropertyValue("--altura-teste");
/** The strip now `altura` px high, as the browser reports it. */
const medir = (el: HTMLElement, altura: number) => {
  Object.defineProperty(el, "offsetHeight", { value: altura, configurable: true });
  observado?.();
};
const tarefa = () => new Promise((r) => setTimeout(r));

it.each([
  { caso: "sem opção, escreve mesmo com a tecla do rato premida", entrePremidos: false, premida: "0px" },
  { caso: "entre premidos, espera que a tecla do rato seja largada", entrePremidos: true, premida: "48px" },
])("$caso", async ({ entrePremidos, premida }) => {
  const faixa = document.createElement("div");
  const parar = alturaNaVariavel(faixa, "--altura-teste", { entrePremidos })!;
  medir(faixa, 48);
  expect(variavel()).toBe("48px");
  window.dispatchEvent(new Event("pointerdown"));
  // The press moves the focus: a field's blur is not the end of the press.
  const campo = document.body.appendChild(document.createElement("input"));
  campo.dispatchEvent(new Event("blur"));
  medir(faixa, 0);
  await tarefa();
  expect(variavel()).toBe(premida);
  window.dispatchEvent(new Event("pointerup"));
  await tarefa();
  expect(variavel()).toBe("0px");
  // The window left with the button held ends the press too.
  window.dispatchEvent(new Event("pointerdown"));
  medir(faixa, 30);
  window.dispatchEvent(new Event("blur"));
  await tarefa();
  expect(variavel()).toBe("30px");
  parar();
  campo.remove();
});
