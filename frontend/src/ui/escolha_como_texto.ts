// A select's value given as a number (an id) is written as text. The element's
// own value is always text: Preact, which sets the value again whenever the one
// given differs from the element's, would set a number at every render of the
// screen, and each set is a change of a form field the browser reacts to (its
// autofill looks over the page's fields in a task of its own, some milliseconds
// with a long printout in the page). A screen drawn again a hundred times while a
// printout shows its progress paid that a hundred times.
import { options, type VNode } from "preact";

let instalado = false;

/** From now on a select given a number as its value gets it as text. */
export function escolhaComoTexto(): void {
  if (instalado) return;
  instalado = true;
  const antes = options.vnode;
  options.vnode = (vnode: VNode) => {
    const props = vnode.props as { value?: unknown };
    if (vnode.type === "select" && typeof props.value === "number") props.value = String(props.value);
    antes?.(vnode);
  };
}
