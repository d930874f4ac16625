// An element's height kept in a CSS variable of the page, for what must stand
// beside it (a layer below the toasts' strip, column titles below the top bar).

/** Keeps `el`'s height in `variavel` on the document's root while it changes; the watch's end. */
export function alturaNaVariavel(el: HTMLElement | null, variavel: string): (() => void) | undefined {
  if (!el || typeof ResizeObserver === "undefined") return;
  const vigia = new ResizeObserver(() => document.documentElement.style.setProperty(variavel, `${el.offsetHeight}px`));
  vigia.observe(el);
  return () => vigia.disconnect();
}
