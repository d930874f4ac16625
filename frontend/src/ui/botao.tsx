// The button of every screen: variants, sizes and the busy state of a running call.
import type { JSX } from "preact";
import { useRef, useState } from "preact/hooks";
import { toastErro } from "./toasts";

type BotaoProps = JSX.HTMLAttributes<HTMLButtonElement> & {
  variante?: "primario" | "secundario" | "fantasma" | "perigo" | "destaque";
  tamanho?: "sm" | "md" | "lg" | "xl";
  ocupado?: boolean;
  type?: "button" | "submit";
  disabled?: boolean;
};

export function Botao({ variante = "primario", tamanho = "md", ocupado, class: c, children, disabled, ...resto }: BotaoProps) {
  return (
    <button
      type="button"
      {...resto}
      class={`btn btn-${variante} btn-${tamanho} ${c ?? ""}`}
      disabled={disabled || ocupado}
      aria-busy={ocupado ? "true" : undefined}
    >
      {ocupado && <span class="spinner" aria-hidden="true" />}
      {children}
    </button>
  );
}

/** Runs a button's action with the button busy; a failure goes to a toast. */
export async function comOcupado(marcar: (v: boolean) => void, f: () => Promise<unknown>): Promise<void> {
  marcar(true);
  try {
    await f();
  } catch (e) {
    toastErro(e);
  } finally {
    marcar(false);
  }
}

/**
 * A writing action that runs once at a time: while it runs the flag is on and
 * further presses (a double click, Enter held down) start nothing, even before
 * the busy button is drawn. A failure goes to a toast unless the action
 * catches it.
 */
export function useAccao(): [boolean, (f: () => Promise<unknown>) => Promise<void>] {
  const [ocupado, setOcupado] = useState(false);
  const aCorrer = useRef(false);
  const correr = async (f: () => Promise<unknown>) => {
    if (aCorrer.current) return;
    aCorrer.current = true;
    setOcupado(true);
    try {
      await f();
    } catch (e) {
      toastErro(e);
    } finally {
      aCorrer.current = false;
      setOcupado(false);
    }
  };
  return [ocupado, correr];
}
