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

/**
 * A button that opens the file dialog: Tab reaches it and Enter or Space
 * presses it, which a label around a hidden file field does not allow.
 * `escolher` gets the file picked; the field is emptied after, so the same
 * file can be picked again. `rotuloCampo` names the hidden field.
 */
export function BotaoFicheiro({ aceitar, escolher, rotuloCampo, ...resto }: BotaoProps & { aceitar: string; escolher: (f: File) => void; rotuloCampo?: string }) {
  const campo = useRef<HTMLInputElement>(null);
  return (
    <>
      <Botao {...resto} onClick={() => campo.current?.click()} />
      <input ref={campo} type="file" accept={aceitar} hidden aria-label={rotuloCampo}
        onChange={(e) => {
          const el = e.target as HTMLInputElement;
          const f = el.files?.[0];
          el.value = "";
          if (f) escolher(f);
        }} />
    </>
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
 * The busy state of a writing button and the runner that holds it: a second
 * press while the call runs does nothing, a failure goes to a toast and
 * leaves the form as it was, even before the busy button is drawn (a double
 * click, Enter held down). The runner answers whether the action ended well.
 */
export function useOcupado(): [boolean, (f: () => Promise<unknown>) => Promise<boolean>] {
  const [ocupado, setOcupado] = useState(false);
  const correr = useRef(false);
  return [ocupado, async (f) => {
    if (correr.current) return false;
    correr.current = true;
    setOcupado(true);
    try {
      await f();
      return true;
    } catch (e) {
      toastErro(e);
      return false;
    } finally {
      correr.current = false;
      setOcupado(false);
    }
  }];
}

/**
 * One action at a time: the name of the running one (for its busy button) and
 * the runner, which ignores a call made while another runs (a double click
 * lands before the busy button is drawn).
 */
export function useAccao(): [string | null, (qual: string, f: () => Promise<unknown>) => Promise<void>] {
  const [ocupado, setOcupado] = useState<string | null>(null);
  const aCorrer = useRef(false);
  const correr = async (qual: string, f: () => Promise<unknown>) => {
    if (aCorrer.current) return;
    aCorrer.current = true;
    try {
      await comOcupado((v) => setOcupado(v ? qual : null), f);
    } finally {
      aCorrer.current = false;
    }
  };
  return [ocupado, correr];
}
