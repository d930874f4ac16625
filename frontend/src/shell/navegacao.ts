// The fragment router's current location and navigation.
import { signal } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import { guardarLugar } from "./rolagem";
import { localDoFragmento } from "./rotas";

export const local = signal(localDoFragmento(typeof location === "undefined" ? "" : location.hash));

export function seguirFragmento(): void {
  window.addEventListener("hashchange", () => {
    guardarLugar();
    local.value = localDoFragmento(location.hash);
  });
}

export function navegar(rota: string, substituir = false): void {
  const alvo = "#" + rota;
  guardarLugar();
  if (substituir) history.replaceState(null, "", location.pathname + location.search + alvo);
  else if (location.hash !== alvo) history.pushState(null, "", location.pathname + location.search + alvo);
  local.value = localDoFragmento(alvo);
}

/**
 * Runs `seguir` when `consulta` changes while the screen is open (not at its first render):
 * a menu entry reaching the screen already open is a new query that its state follows.
 */
export function useNovaConsulta(consulta: string, seguir: () => void): void {
  const antes = useRef(consulta);
  useEffect(() => {
    if (antes.current === consulta) return;
    antes.current = consulta;
    seguir();
  }, [consulta]);
}

// Help pages opened from the sign-in frame ("" = closed).
export const ajudaAberta = signal<string | null>(null);
