// An element taken down keeps nothing of the screen that drew it. The browser
// may keep an element after the page has let it go (Chromium's autofill keeps
// form fields it has watched, a select among them; WebKit may do the same), and
// Preact leaves each element's handlers on it: a handler holds its component's
// scope, and with it whatever the screen had (a whole list of articles). So each
// element Preact takes down has its handlers dropped once the take-down is over
// (an event the removal itself fires, as the blur of the focused field, still
// reaches them).
import { options, type VNode } from "preact";

// Preact's own (shortened) names: a vnode's element, and the handlers it keeps on the element.
type NoDoPreact = VNode & { __e?: (Node & { l?: unknown }) | null };

let largados: (Node & { l?: unknown })[] = [];

function soltar(): void {
  const elementos = largados;
  largados = [];
  for (const e of elementos) e.l = undefined;
}

let instalado = false;

/** From now on every element Preact takes down is left without its handlers. */
export function soltarAoDesmontar(): void {
  if (instalado) return;
  instalado = true;
  const antes = options.unmount;
  options.unmount = (vnode: VNode) => {
    const e = (vnode as NoDoPreact).__e;
    if (typeof vnode.type === "string" && e?.l) {
      if (!largados.length) queueMicrotask(soltar);
      largados.push(e);
    }
    antes?.(vnode);
  };
}
