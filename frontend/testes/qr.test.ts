import qrcode from "qrcode-generator";
import { describe, expect, it } from "vitest";
// @ts-ignore the test reader is plain JavaScript shared with the end-to-end suite
import { lerQr } from "../e2e/qr_leitor.mjs";
import { bitsFormato, codigo_qr, penalizacao } from "../src/impressao/qr";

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

  it("format bits match the standard's table", () => {
    // Level M mask 0 and level L mask 4 from the standard's list of format strings.
    expect(bitsFormato("M", 0).toString(2).padStart(15, "0")).toBe("101010000010010");
    expect(bitsFormato("L", 4).toString(2).padStart(15, "0")).toBe("110011000101111");
    expect(bitsFormato("H", 7).toString(2).padStart(15, "0")).toBe("000100000111011");
  });

  it.each([
    ["HELLO", "M"],
    ["Mercalo — Ponto de Venda ç", "M"],
    [LIGACAO, "M"],
    ["x".repeat(150), "L"],
    ["0123456789".repeat(20), "M"],
  ] as const)("reads back %s and agrees with another encoder once both masks are removed", (texto, nivel) => {
    const q = codigo_qr(texto, nivel);
    const lido = lerQr(q.modulos);
    expect(lido.texto).toBe(texto);
    expect(lido.nivel).toBe(nivel);
    // The same codewords and placement as an independent encoder of the same version.
    const outro = qrcode(q.versao as any, nivel);
    outro.addData(unescape(encodeURIComponent(texto)), "Byte");
    outro.make();
    const m2 = Array.from({ length: q.tamanho }, (_, y) => Array.from({ length: q.tamanho }, (_, x) => outro.isDark(y, x)));
    expect(lerQr(m2).semMascara).toEqual(lido.semMascara);
    // Our mask is the one with the lowest penalty.
    expect(penalizacao(q.modulos)).toBeLessThanOrEqual(penalizacao(m2));
  });

  it("the verification link is version 7 at level M", () => {
    expect(codigo_qr(LIGACAO).versao).toBe(7);
  });

  it("refuses a text beyond version 40", () => {
    expect(() => codigo_qr("a".repeat(3000), "H")).toThrow("Texto demasiado longo para um QR code.");
  });

  it("starts at the minimum version asked", () => {
    expect(codigo_qr("HELLO", "M", 3).versao).toBe(3);
  });
});
