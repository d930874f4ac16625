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

/** The steps of `passos` while `continuar` answers true; null when it stops them first. */
export function* enquanto<R>(passos: Passos<R>, continuar: () => boolean): Passos<R | null> {
  for (;;) {
    if (!continuar()) return null;
    const r = passos.next();
    if (r.done) return r.value;
    yield;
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
      // The clock is read after every step: a step may be a row of a sheet or the encoding of a thousand.
      if (performance.now() - inicio > ms) break;
    }
    feitos?.(n);
    await ceder();
  }
}

/**
 * A Blob of long `bytes` (a year's workbook), copied a mebibyte a step: the
 * Blob of those Blobs copies nothing again.
 */
export function blobEmFatias(bytes: Uint8Array): Promise<Blob> {
  function* passos(): Passos<Blob> {
    const partes: Blob[] = [];
    for (let i = 0; i < bytes.length; i += 1 << 20) {
      partes.push(new Blob([bytes.subarray(i, i + (1 << 20)) as BlobPart]));
      yield;
    }
    return new Blob(partes);
  }
  return correrEmFatias(passos());
}

/** `itens.map(f)` a slice at a time: a step per item. */
export function mapearEmFatias<T, U>(itens: readonly T[], f: (x: T) => U): Promise<U[]> {
  function* passos(): Passos<U[]> {
    const r: U[] = [];
    for (const x of itens) {
      r.push(f(x));
      yield;
    }
    return r;
  }
  return correrEmFatias(passos());
}

// Positions sorted or merged in one step.
const POSICOES_POR_PASSO = 1024;

/**
 * The positions 0…n−1 sorted by `comparar` (a total order, so the result is
 * the one `sort` gives): runs of a thousand sorted, then merged two by two, a
 * step per run sorted and per thousand positions merged.
 */
export function* passosOrdenar(n: number, comparar: (a: number, b: number) => number): Passos<number[]> {
  let a = Array.from({ length: n }, (_, i) => i);
  for (let i = 0; i < n; i += POSICOES_POR_PASSO) {
    const lote = a.slice(i, i + POSICOES_POR_PASSO).sort(comparar);
    for (let k = 0; k < lote.length; k++) a[i + k] = lote[k];
    yield;
  }
  let b: number[] = new Array(n);
  for (let largura = POSICOES_POR_PASSO; largura < n; largura *= 2) {
    for (let inicio = 0; inicio < n; inicio += 2 * largura) {
      const meio = Math.min(inicio + largura, n), fim = Math.min(inicio + 2 * largura, n);
      let i = inicio, j = meio;
      for (let k = inicio; k < fim;) {
        for (const ate = Math.min(fim, k + POSICOES_POR_PASSO); k < ate; k++) b[k] = i < meio && (j >= fim || comparar(a[i], a[j]) <= 0) ? a[i++] : a[j++];
        yield;
      }
    }
    [a, b] = [b, a];
  }
  return a;
}

/** How many steps `passosOrdenar(n, …)` takes (for a sort's progress). */
export function passosParaOrdenar(n: number): number {
  let passos = Math.ceil(n / POSICOES_POR_PASSO);
  for (let largura = POSICOES_POR_PASSO; largura < n; largura *= 2)
    for (let inicio = 0; inicio < n; inicio += 2 * largura) passos += Math.ceil((Math.min(inicio + 2 * largura, n) - inicio) / POSICOES_POR_PASSO);
  return passos;
}
