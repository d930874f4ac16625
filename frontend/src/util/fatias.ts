// Long work done a slice at a time: the page gets the event loop back between
// slices (input, painting and timers run), so it never freezes for long.

/** Hands the event loop back (input, painting, timers run) before the work goes on. */
export function ceder(): Promise<void> {
  if (typeof MessageChannel === "undefined") return new Promise((r) => setTimeout(r, 0));
  return new Promise((r) => {
    const canal = new MessageChannel();
    canal.port1.onmessage = () => {
      canal.port1.close();
      r();
    };
    canal.port2.postMessage(null);
  });
}

/** At most this many milliseconds of work between two yields. */
export const FATIA_MS = 25;

/**
 * The steps of a piece of work written as a generator (each `yield` a step
 * done), the value it answers.
 */
export type Passos<R> = Generator<void, R, void>;

/** Runs every step at once (a small piece of work, or where nothing may wait). */
export function correrDeUmaVez<R>(passos: Passos<R>): R {
  for (;;) {
    const r = passos.next();
    if (r.done) return r.value;
  }
}

/**
 * Runs the steps a slice at a time: at most `passosPorFatia` steps and about
 * `ms` milliseconds, then the event loop is handed back. `feitos(n)` is told
 * the steps done so far after each slice. The value is the one the steps
 * answer at once: only when it is worked out changes.
 */
export async function correrEmFatias<R>(passos: Passos<R>, feitos?: (n: number) => void, passosPorFatia = 1000, ms = FATIA_MS): Promise<R> {
  let n = 0;
  for (;;) {
    const inicio = performance.now();
    for (let i = 0; i < passosPorFatia; i++) {
      const r = passos.next();
      if (r.done) {
        feitos?.(n);
        return r.value;
      }
      n++;
      // The clock is read every 64 steps: a step is far cheaper than reading it.
      if ((i & 63) === 63 && performance.now() - inicio > ms) break;
    }
    feitos?.(n);
    await ceder();
  }
}
