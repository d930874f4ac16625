// An element's height kept in a CSS variable of the page, for what must stand
// beside it (a layer below the toasts' strip, column titles below the top bar).

/**
 * Keeps `el`'s height in `variavel` on the document's root while it changes; the watch's end.
 * With `entrePremidos`, a change made while a press of the pointer is held waits for its release:
 * what stands beside the element does not move under a press (the press would end on another
 * control, or on none, and be lost).
 */
export function alturaNaVariavel(el: HTMLElement | null, variavel: string, opcoes: { entrePremidos?: boolean } = {}): (() => void) | undefined {
  if (!el || typeof ResizeObserver === "undefined") return;
  const escrever = () => document.documentElement.style.setProperty(variavel, `${el.offsetHeight}px`);
  let premidos = 0;
  let porEscrever = false;
  const mudou = () => {
    if (premidos) porEscrever = true;
    else escrever();
  };
  const vigia = new ResizeObserver(mudou);
  vigia.observe(el);
  if (!opcoes.entrePremidos) return () => vigia.disconnect();
  const premir = () => { premidos = 1; };
  // Written once the release has been dispatched, so that the press ends where it began.
  const largar = () => {
    premidos = 0;
    setTimeout(() => {
      if (premidos || !porEscrever) return;
      porEscrever = false;
      escrever();
    });
  };
  window.addEventListener("pointerdown", premir, true);
  window.addEventListener("pointerup", largar, true);
  window.addEventListener("pointercancel", largar, true);
  // The window left with the button held sends no release (a field's blur does not bubble up to here).
  window.addEventListener("blur", largar);
  return () => {
    vigia.disconnect();
    window.removeEventListener("pointerdown", premir, true);
    window.removeEventListener("pointerup", largar, true);
    window.removeEventListener("pointercancel", largar, true);
    window.removeEventListener("blur", largar);
  };
}
