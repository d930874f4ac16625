// Keys as the screens see them: a barcode reader's scan (the code's keys 20 ms apart on the events'
// clock, then Enter), and one key at the element with the focus.
import { act } from "preact/test-utils";

export async function ler(codigo: string): Promise<void> {
  const t0 = performance.now();
  await act(() => [...codigo, "Enter"].forEach((key, i) => {
    const e = new KeyboardEvent("keydown", { key, bubbles: true });
    Object.defineProperty(e, "timeStamp", { value: t0 + i * 20 });
    window.dispatchEvent(e);
  }));
}

/** One key at the element with the focus: its keydown, and a character typed into a field unless a handler took it. */
export async function tecla(key: string): Promise<void> {
  await act(() => {
    const alvo = (document.activeElement ?? document.body) as HTMLElement;
    const e = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
    alvo.dispatchEvent(e);
    if (!e.defaultPrevented && key.length === 1 && alvo instanceof HTMLInputElement) {
      alvo.value += key;
      alvo.dispatchEvent(new Event("input", { bubbles: true }));
    }
  });
}
