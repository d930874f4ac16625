// A fresh element to render into for each test of the file, cleared after it;
// and the wait for a condition that the screen's calls and effects bring about.
import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, expect, vi } from "vitest";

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

/**
 * A window `altura` px high for each test of the file, scrolled to the top:
 * a long table draws the rows that fit in it (and a few past its edges).
 */
export function usarEcra(altura: number): void {
  let antes = 0;
  beforeEach(() => {
    antes = innerHeight;
    innerHeight = altura;
    document.documentElement.scrollTop = 0;
  });
  afterEach(() => {
    innerHeight = antes;
    document.documentElement.scrollTop = 0;
  });
}

/** Scrolls the page to `y` px from its top, as a browser does: the window's offset, then its scroll event. */
export const rolarPagina = (y: number) => act(() => {
  document.documentElement.scrollTop = y;
  dispatchEvent(new Event("scroll"));
});

/**
 * The text of the last row of the long table in `raiz`, scrolled to and back
 * (the table at the page's top, as it moves when the page scrolls): the list
 * holds every row. Back at the top, the rows drawn are those drawn before.
 */
export async function ultimaLinha(raiz: HTMLElement): Promise<string> {
  const topo = vi.spyOn(HTMLTableSectionElement.prototype, "getBoundingClientRect")
    .mockImplementation(() => ({ top: -scrollY, bottom: 0, left: 0, right: 0, width: 0, height: 0, x: 0, y: -scrollY, toJSON: () => ({}) }));
  const desenhadas = () => raiz.querySelectorAll("tbody.tabela-janela tr").length;
  try {
    const antes = desenhadas();
    await rolarPagina(1e9);
    const texto = [...raiz.querySelectorAll("tbody.tabela-janela tr")].at(-1)?.textContent ?? "";
    await rolarPagina(0);
    // Back at the top with a jump: the rows past the view's edge come as the view rests.
    await esperarQue(() => desenhadas() === antes);
    return texto;
  } finally {
    topo.mockRestore();
  }
}
