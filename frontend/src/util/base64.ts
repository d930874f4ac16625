// Standard Base64 (built and read in pieces of 98,304 bytes, at once or a
// slice at a time for a large file) and Base64url.
import { correrDeUmaVez, correrEmFatias, type Passos } from "./fatias";

// A step per piece; a piece is whole groups of three bytes, so the pieces' Base64 joined is the whole's.
function* passosBase64(bytes: Uint8Array): Passos<string> {
  const pecas: string[] = [];
  for (let i = 0; i < bytes.length; i += 3 * 32768) {
    let s = "";
    for (let j = i; j < Math.min(bytes.length, i + 3 * 32768); j += 32768)
      s += String.fromCharCode.apply(null, bytes.subarray(j, Math.min(j + 32768, i + 3 * 32768)) as unknown as number[]);
    pecas.push(btoa(s));
    yield;
  }
  return pecas.join("");
}

export const paraBase64 = (bytes: Uint8Array): string => correrDeUmaVez(passosBase64(bytes));
export const paraBase64EmFatias = (bytes: Uint8Array): Promise<string> => correrEmFatias(passosBase64(bytes), undefined, 8);

export function deBase64(texto: string): Uint8Array {
  const s = atob(texto);
  const b = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) b[i] = s.charCodeAt(i);
  return b;
}

/**
 * The bytes of a long Base64 text without spaces or line breaks (as
 * paraBase64 writes it) as a Blob, read a slice at a time: a step per piece
 * of whole groups of four characters, each piece a Blob of its own (the whole
 * joins them without copying their bytes again).
 */
export async function blobDeBase64EmFatias(texto: string, tipo = "application/octet-stream"): Promise<Blob> {
  function* passos(): Passos<Blob> {
    const pecas: Blob[] = [];
    for (let i = 0; i < texto.length; i += 4 * 32768) {
      pecas.push(new Blob([deBase64(texto.slice(i, i + 4 * 32768)) as BlobPart]));
      yield;
    }
    return new Blob(pecas, { type: tipo });
  }
  return correrEmFatias(passos(), undefined, 8);
}

export const paraBase64url = (bytes: Uint8Array): string =>
  paraBase64(bytes).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");

export function aleatorios(n: number): Uint8Array {
  const b = new Uint8Array(n);
  crypto.getRandomValues(b);
  return b;
}
