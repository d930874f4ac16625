// QR codes (byte mode, UTF-8, the smallest version that holds the text), drawn
// by the qrcode-generator package: the tax authority's link on printed
// documents, the two-step verification key and the network addresses.
import qrcode from "qrcode-generator";

export type NivelQr = "L" | "M" | "Q" | "H";
export type SimboloQr = { tamanho: number; modulos: boolean[][]; versao: number };

/** The symbol of a text: its size, dark modules (row by row) and version. */
export function codigo_qr(texto: string, nivel: NivelQr = "M"): SimboloQr {
  const q = qrcode(0, nivel);
  q.addData(String.fromCharCode(...new TextEncoder().encode(texto)), "Byte");
  try {
    q.make();
  } catch {
    throw new Error("Texto demasiado longo para um QR code.");
  }
  const tamanho = q.getModuleCount();
  const modulos = Array.from({ length: tamanho }, (_, y) => Array.from({ length: tamanho }, (_, x) => q.isDark(y, x)));
  return { tamanho, modulos, versao: (tamanho - 17) / 4 };
}

/** The QR code of a text as SVG, error correction M, 4 modules of quiet zone. */
export function qrSvg(texto: string): string {
  const { tamanho: n, modulos } = codigo_qr(texto, "M");
  let caminho = "";
  modulos.forEach((l, y) => l.forEach((m, x) => m && (caminho += `M${x + 4} ${y + 4}h1v1h-1z`)));
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${n + 8} ${n + 8}" shape-rendering="crispEdges"><rect width="100%" height="100%" fill="#fff"/><path d="${caminho}" fill="#000"/></svg>`;
}
