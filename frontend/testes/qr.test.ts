import { describe, expect, it } from "vitest";
// @ts-ignore the test reader is plain JavaScript shared with the end-to-end suite
import { lerQr } from "../e2e/qr_leitor.mjs";
import { codigo_qr, qrSvg } from "../src/util/qr";

const LIGACAO =
  "https://portaldocontribuinte.minfin.gov.ao/facturacao-eletronica/consultar-fe?emissor=5417038461&document=FR%20FR2026/1";

describe("codigo_qr", () => {
  it("HELLO at level M is version 1, 21 × 21", () => {
    const q = codigo_qr("HELLO");
    expect(q.versao).toBe(1);
    expect(q.tamanho).toBe(21);
    expect(q.modulos.length).toBe(21);
    expect(lerQr(q.modulos).texto).toBe("HELLO");
  });

  it.each([
    ["HELLO", "M"],
    ["Mercalo — Ponto de Venda ç", "M"],
    [LIGACAO, "M"],
    ["x".repeat(150), "L"],
    ["0123456789".repeat(20), "M"],
  ] as const)("the test reader reads back %s (UTF-8) at its level", (texto, nivel) => {
    const lido = lerQr(codigo_qr(texto, nivel).modulos);
    expect(lido.texto).toBe(texto);
    expect(lido.nivel).toBe(nivel);
  });

  it("the verification link is version 7 at level M", () => {
    expect(codigo_qr(LIGACAO).versao).toBe(7);
  });

  it("refuses a text beyond version 40", () => {
    expect(() => codigo_qr("a".repeat(3000), "H")).toThrow("Texto demasiado longo para um QR code.");
  });

  it("the SVG keeps a quiet zone of 4 modules and reads back", () => {
    const svg = qrSvg("http://192.168.1.10:7799/");
    const n = Number(/viewBox="0 0 (\d+) /.exec(svg)![1]) - 8;
    const m = Array.from({ length: n }, () => Array<boolean>(n).fill(false));
    for (const [, x, y] of svg.matchAll(/M(\d+) (\d+)h1/g)) {
      expect(Math.min(+x, +y)).toBeGreaterThanOrEqual(4);
      m[+y - 4][+x - 4] = true;
    }
    expect(lerQr(m).texto).toBe("http://192.168.1.10:7799/");
  });
});
