// The button of every screen: variants, sizes and the busy state of a running call.
import type { JSX } from "preact";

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
