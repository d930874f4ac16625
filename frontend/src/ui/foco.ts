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

/**
 * A dialog's first field, else its first button (the close button of its header aside; a danger
 * button only when there is no other, so that Enter on a dialog just opened deletes nothing).
 */
export function primeiroControlo(d: HTMLElement): HTMLElement | null {
  const corpo = d.querySelector(".dialogo-corpo") ?? d;
  return corpo.querySelector<HTMLElement>(CAMPOS) ?? corpo.querySelector<HTMLElement>(`${BOTOES}:not(.btn-perigo)`)
    ?? corpo.querySelector<HTMLElement>(BOTOES);
}

/** Focuses the top dialog's first field (else its first button), unless the focus is already inside it. */
export function focarDialogoAberto(): void {
  const d = dialogoDeCima();
  if (!d || d.contains(document.activeElement)) return;
  primeiroControlo(d)?.focus();
}

const TABULAVEIS = "a[href], button:not([disabled]), input:not([disabled]):not([type=hidden]), select:not([disabled]), textarea:not([disabled]), [tabindex]";

/** The controls inside `caixa` that Tab stops at, in order: shown and not taken out of the tab order. */
export const tabulaveis = (caixa: HTMLElement): HTMLElement[] =>
  [...caixa.querySelectorAll<HTMLElement>(TABULAVEIS)].filter((el) => el.tabIndex >= 0 && el.getClientRects().length > 0);

/**
 * Tab and Shift+Tab go round the controls of `caixa` (a modal dialog): from
 * the last to the first and back, and a focus left outside comes back in.
 * True when the key was taken.
 */
export function prenderTab(e: KeyboardEvent, caixa: HTMLElement): boolean {
  if (e.key !== "Tab" || e.ctrlKey || e.metaKey || e.altKey) return false;
  const activo = document.activeElement as HTMLElement | null;
  // The focus in another modal layer above (the command palette) is that layer's.
  const outra = activo?.closest?.("[aria-modal='true']");
  if (outra && outra !== caixa) return false;
  const todos = tabulaveis(caixa);
  if (!todos.length) return false;
  const [primeiro, ultimo] = [todos[0], todos[todos.length - 1]];
  const destino = !activo || !caixa.contains(activo) ? (e.shiftKey ? ultimo : primeiro)
    : e.shiftKey && activo === primeiro ? ultimo
    : !e.shiftKey && activo === ultimo ? primeiro : null;
  if (!destino) return false;
  e.preventDefault();
  destino.focus();
  return true;
}

/** A screen's form: its first field gets the focus when the screen opens (useFocoInicial in ui/dialogo waits for the field marked autofocus instead). */
export function useFocoNoPrimeiroCampo<T extends HTMLElement>(): RefObject<T> {
  const ref = useRef<T>(null);
  useEffect(() => ref.current?.querySelector<HTMLElement>(CAMPOS)?.focus(), []);
  return ref;
}

/**
 * While `caixa` is shown, a focused control that goes away (a picker replaced
 * by what was picked) hands the focus to the control now in its place instead
 * of leaving it on the page; returns the function that stops watching.
 */
export function manterFocoNoLugar(caixa: HTMLElement): () => void {
  let ultimo: HTMLElement | null = null;
  let lugar = -1;
  const entrou = (e: FocusEvent) => {
    ultimo = e.target as HTMLElement;
    lugar = tabulaveis(caixa).indexOf(ultimo);
  };
  const vigia = new MutationObserver(() => {
    if (!ultimo || ultimo.isConnected || lugar < 0) return;
    const activo = document.activeElement;
    if (activo && activo !== document.body) return;
    const todos = tabulaveis(caixa);
    todos[Math.min(lugar, todos.length - 1)]?.focus();
  });
  caixa.addEventListener("focusin", entrou);
  vigia.observe(caixa, { childList: true, subtree: true });
  return () => {
    caixa.removeEventListener("focusin", entrou);
    vigia.disconnect();
  };
}
