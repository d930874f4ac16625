// Files dropped on the desktop window: the window turns their addresses into
// local paths and hands them to the page as one event on `window`. A browser
// gives a dropped file no path, so there nothing is listened to.
import { naJanela } from "./chamar";

export const EVENTO_LARGADOS = "mercalo:ficheiros-largados";

/** Calls `f` with the paths of each drop on the window; the returned function stops listening. */
export function aoLargarFicheiros(f: (caminhos: string[]) => void): () => void {
  if (!naJanela()) return () => {};
  const ouvir = (e: Event) => {
    const caminhos = (e as CustomEvent).detail;
    if (Array.isArray(caminhos)) f(caminhos.filter((c): c is string => typeof c === "string"));
  };
  window.addEventListener(EVENTO_LARGADOS, ouvir);
  return () => window.removeEventListener(EVENTO_LARGADOS, ouvir);
}
