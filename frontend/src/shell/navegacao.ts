// The fragment router's current location and navigation.
import { signal } from "@preact/signals";
import { localDoFragmento } from "./rotas";

export const local = signal(localDoFragmento(typeof location === "undefined" ? "" : location.hash));

export function seguirFragmento(): void {
  window.addEventListener("hashchange", () => (local.value = localDoFragmento(location.hash)));
}

export function navegar(rota: string, substituir = false): void {
  const alvo = "#" + rota;
  if (substituir) history.replaceState(null, "", location.pathname + location.search + alvo);
  else if (location.hash !== alvo) history.pushState(null, "", location.pathname + location.search + alvo);
  local.value = localDoFragmento(alvo);
}

// Help pages opened from the sign-in frame ("" = closed).
export const ajudaAberta = signal<string | null>(null);
