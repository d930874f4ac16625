// A barcode reader's scan as the screens see it: the code's keys 20 ms apart on the events' clock, then Enter.
import { act } from "preact/test-utils";

export async function ler(codigo: string): Promise<void> {
  const t0 = performance.now();
  await act(() => [...codigo, "Enter"].forEach((key, i) => {
    const e = new KeyboardEvent("keydown", { key, bubbles: true });
    Object.defineProperty(e, "timeStamp", { value: t0 + i * 20 });
    window.dispatchEvent(e);
  }));
}
