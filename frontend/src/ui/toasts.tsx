// The toasts: the list, the helpers that show them and the corner that draws them.
import { signal } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import { alturaNaVariavel } from "./altura_css";
import { FraseComLigacoes } from "./FraseComLigacoes";

export type Toast = { id: number; tipo: "ok" | "erro" | "info"; texto: string; descricao?: string };
export const toasts = signal<Toast[]>([]);
let proximo = 1;

/** A toast that closes by itself: after `ms`, else 8 s for errors and 4 s for the others. */
export function mostrarToast(texto: string, tipo: Toast["tipo"] = "ok", ms?: number, descricao?: string): void {
  const id = proximo++;
  toasts.value = [...toasts.value, { id, tipo, texto, descricao }];
  setTimeout(() => fecharToast(id), ms ?? (tipo === "erro" ? 8000 : 4000));
}
export const toastErro = (e: unknown): void =>
  mostrarToast(e instanceof Error ? e.message : String(e || "Erro desconhecido"), "erro");
export function fecharToast(id: number): void {
  toasts.value = toasts.value.filter((t) => t.id !== id);
}

export function Toasts() {
  // The strip's height, for the dialog's layer that begins below it while both are shown; a toast that
  // comes or goes while a press is held moves the layer only after the release.
  const caixa = useRef<HTMLDivElement>(null);
  useEffect(() => alturaNaVariavel(caixa.current, "--altura-toasts", { entrePremidos: true }), []);
  return (
    <div class="toasts" aria-live="polite" ref={caixa}>
      {toasts.value.map((t) => (
        <div class={`toast toast-${t.tipo}`} role={t.tipo === "erro" ? "alert" : "status"} key={t.id}>
          <div><span><FraseComLigacoes texto={t.texto} abrir={() => fecharToast(t.id)} /></span>{t.descricao && <small class="toast-descricao">{t.descricao}</small>}</div>
          <button type="button" aria-label="Fechar" onClick={() => fecharToast(t.id)}>×</button>
        </div>
      ))}
    </div>
  );
}
