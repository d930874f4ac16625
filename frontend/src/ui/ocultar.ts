// Hidden amounts: one device flag shared at once by every part of the page and by
// the other tabs of the same browser ("1" when on, absent when off).
import { signal } from "@preact/signals";
import { lerLocal } from "../util/armazenamento";
import { dinheiro } from "../util/formatos";

export const CHAVE_OCULTAR = "mercalo-ocultar-valores";
export const VALOR_OCULTO = "••••••\u00a0Kz";

export const valoresOcultos = signal(lerLocal(CHAVE_OCULTAR) === "1");

export function definirOcultos(v: boolean): void {
  try {
    if (v) localStorage.setItem(CHAVE_OCULTAR, "1");
    else localStorage.removeItem(CHAVE_OCULTAR);
  } catch {
    /* a refused storage keeps the flag for this page only */
  }
  valoresOcultos.value = v;
}

if (typeof window !== "undefined")
  window.addEventListener("storage", (e) => {
    if (e.key === CHAVE_OCULTAR || e.key === null) valoresOcultos.value = lerLocal(CHAVE_OCULTAR) === "1";
  });

/** An amount in cêntimos as shown: the bullets while amounts are hidden. */
export const montante = (c: number): string => (valoresOcultos.value ? VALOR_OCULTO : dinheiro(c));
