// The spreadsheet and its Base64 written a slice at a time: the same bytes as
// written at once (and as the writer gave before it wrote in slices), the
// share done told slice after slice.
import { createHash } from "node:crypto";
import { expect, it } from "vitest";
import { paraBase64, paraBase64EmFatias } from "../src/util/base64";
import { type Celula, type Folha, xlsx, xlsxEmFatias } from "../src/util/xlsx";

const dia = (i: number) => `2026-${String(1 + (i % 12)).padStart(2, "0")}-${String(1 + (i % 28)).padStart(2, "0")}`;
const linhas: Celula[][] = Array.from({ length: 3_000 }, (_, i) => [
  `Artigo ${i} <&> "${"x".repeat(i % 70)}"`, i % 7 ? i * 1.5 : null, { kz: i * 137 - 500 }, { data: dia(i) }, i % 5 ? "" : "=SOMA(A1)",
]);
const FOLHAS: Folha[] = [
  { nome: "Vendas: 2026", linhas: [["Vendas por artigo"], ["Exportado em 02/01/2026"], [], ["Artigo", "Qtd", "Total", "Data", "Nota"], ...linhas, ["Total", 1, { kz: 9 }]],
    cabecalho: 4, linhaTabela: 4 },
  { nome: "vendas: 2026", linhas: [["a"]] },
];
const QUANDO = new Date(2026, 0, 2, 3, 4, 6);
// The bytes of this workbook as the writer gave them before it could write in slices.
const HASH_ANTES = "56a1e272178bcec2bc2a5902abdedb8c1ac38881cf9928513ef8396544fb5777";
const sha256 = (b: Uint8Array | string) => createHash("sha256").update(b).digest("hex");

it("the workbook written a slice at a time is the one written at once, byte for byte, and the one written before", async () => {
  const partes: number[] = [];
  const emFatias = await xlsxEmFatias(FOLHAS, QUANDO, (p) => partes.push(p));
  const deUmaVez = xlsx(FOLHAS, QUANDO);
  expect(Buffer.from(emFatias).equals(Buffer.from(deUmaVez))).toBe(true);
  expect(sha256(deUmaVez)).toBe(HASH_ANTES);
  expect(partes.length).toBeGreaterThan(2);
  expect(partes).toEqual([...partes].sort((a, b) => a - b));
  expect(partes.at(-1)).toBe(1);
});

it("Base64 in pieces, at once or a slice at a time, is the whole's", async () => {
  for (const n of [0, 1, 98_304, 98_305, 300_001]) {
    const bytes = Uint8Array.from({ length: n }, (_, i) => (i * 31 + (i >> 8)) & 0xff);
    const esperado = Buffer.from(bytes).toString("base64");
    expect(paraBase64(bytes)).toBe(esperado);
    expect(await paraBase64EmFatias(bytes)).toBe(esperado);
  }
});
