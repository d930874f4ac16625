// A fresh element to render into for each test of the file, cleared after it.
import { render } from "preact";
import { afterEach, beforeEach } from "vitest";

export function usarRaiz(): () => HTMLElement {
  let raiz: HTMLElement;
  beforeEach(() => {
    raiz = document.createElement("div");
    document.body.appendChild(raiz);
  });
  afterEach(() => {
    render(null, raiz);
    raiz.remove();
  });
  return () => raiz;
}
