// A fresh element to render into for each test of the file, cleared after it;
// and the wait for a condition that the screen's calls and effects bring about.
import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, expect } from "vitest";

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

/** Waits (up to two seconds, letting the screen's effects run) until the condition holds. */
export async function esperarQue(f: () => boolean): Promise<void> {
  for (let i = 0; i < 200 && !f(); i++) await act(() => new Promise((r) => setTimeout(r, 10)));
  expect(f()).toBe(true);
}
