// Installation as a web application (browsers only).
import { signal } from "@preact/signals";

type PedidoInstalacao = Event & { prompt(): Promise<void>; userChoice: Promise<{ outcome: string }> };
let guardado: PedidoInstalacao | null = null;
export const estadoInstalacao = signal<"pode" | "instalada" | "ios" | "nao">("nao");

function calcular(): void {
  const standalone =
    matchMedia?.("(display-mode: standalone)").matches ||
    matchMedia?.("(display-mode: fullscreen)").matches ||
    (navigator as any).standalone === true;
  const ios = /iPhone|iPad|iPod/.test(navigator.userAgent) || (/Macintosh/.test(navigator.userAgent) && navigator.maxTouchPoints > 1);
  estadoInstalacao.value = guardado ? "pode" : standalone ? "instalada" : ios ? "ios" : "nao";
}

export function iniciarPwa(): void {
  calcular();
  window.addEventListener("beforeinstallprompt", (e) => {
    e.preventDefault();
    guardado = e as PedidoInstalacao;
    calcular();
  });
  window.addEventListener("appinstalled", () => {
    guardado = null;
    calcular();
  });
  if (window.isSecureContext && "serviceWorker" in navigator)
    window.addEventListener("load", () => navigator.serviceWorker.register("/sw.js", { scope: "/" }).catch(() => {}));
}

export async function instalar(): Promise<boolean> {
  if (!guardado) return false;
  const p = guardado;
  await p.prompt();
  const escolha = await p.userChoice;
  guardado = null;
  calcular();
  return escolha.outcome === "accepted";
}
