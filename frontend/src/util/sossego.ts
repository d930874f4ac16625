// The keyboard's quiet: work in the background that may wait (the next page
// of a long list read behind the screen) waits until no key has come for a
// moment, so that a reader's burst of keys or a word typed is not cut by it.

/** How long after the last key the keyboard is quiet, in ms: longer than the gap between a reader's keys or a typist's. */
export const SOSSEGO_MS = 300;

let ultimaTecla = -Infinity;
if (typeof window !== "undefined") window.addEventListener("keydown", () => void (ultimaTecla = performance.now()), true);

/** Answers once no key has come for SOSSEGO_MS (at once when none has). */
export async function tecladoSossegado(): Promise<void> {
  for (;;) {
    const falta = ultimaTecla + SOSSEGO_MS - performance.now();
    if (falta <= 0) return;
    await new Promise((r) => setTimeout(r, falta));
  }
}
