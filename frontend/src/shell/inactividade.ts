// The idle lock: activity anywhere in the page resets the mark; every 10
// seconds the time since it is compared with the policy's minutes.

export const deveBloquear = (agora: number, ultima: number, minutos: number): boolean =>
  minutos > 0 && agora - ultima >= minutos * 60_000;

const EVENTOS = ["pointerdown", "pointermove", "keydown", "wheel", "touchstart"] as const;

export function armarInactividade(minutos: number, bloquear: () => void): () => void {
  if (!(minutos > 0)) return () => {};
  let ultima = Date.now();
  const marcar = () => (ultima = Date.now());
  for (const e of EVENTOS) window.addEventListener(e, marcar, { capture: true, passive: true });
  const t = setInterval(() => {
    if (deveBloquear(Date.now(), ultima, minutos)) {
      ultima = Date.now();
      bloquear();
    }
  }, 10_000);
  return () => {
    clearInterval(t);
    for (const e of EVENTOS) window.removeEventListener(e, marcar, { capture: true });
  };
}
