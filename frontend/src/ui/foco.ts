// The first field of a dialog gets the focus when it opens: the browser honours
// `autofocus` only for the page's first field, so dialogs shown later ask for it.
import { type RefObject } from "preact";
import { useEffect, useRef } from "preact/hooks";

const CAMPOS = "input:not([type=hidden]):not([disabled]):not([readonly]), select:not([disabled]), textarea:not([disabled])";
const BOTOES = "button:not([disabled]):not(.fechar)";

/** The dialog on top of the stack, if any. */
export const dialogoDeCima = (): HTMLElement | null => {
  const camadas = document.querySelectorAll<HTMLElement>(".camada .dialogo");
  return camadas.length ? camadas[camadas.length - 1] : null;
};

/** Focuses the top dialog's first field (else its first button), unless the focus is already inside it. */
export function focarDialogoAberto(): void {
  const d = dialogoDeCima();
  if (!d || d.contains(document.activeElement)) return;
  const corpo = d.querySelector(".dialogo-corpo") ?? d;
  (corpo.querySelector<HTMLElement>(CAMPOS) ?? corpo.querySelector<HTMLElement>(BOTOES))?.focus();
}

/** A screen's form: its first field gets the focus when the screen opens (useFocoInicial in ui/dialogo waits for the field marked autofocus instead). */
export function useFocoNoPrimeiroCampo<T extends HTMLElement>(): RefObject<T> {
  const ref = useRef<T>(null);
  useEffect(() => ref.current?.querySelector<HTMLElement>(CAMPOS)?.focus(), []);
  return ref;
}
