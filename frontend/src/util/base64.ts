// Standard Base64 (built in pieces of 98,304 bytes, at once or a slice at a
// time for a large file) and Base64url.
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

export const paraBase64url = (bytes: Uint8Array): string =>
  paraBase64(bytes).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");

export function aleatorios(n: number): Uint8Array {
  const b = new Uint8Array(n);
  crypto.getRandomValues(b);
  return b;
}
