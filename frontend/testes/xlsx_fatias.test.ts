// The spreadsheet of a long list, its rows sorted and its Base64, written a
// slice at a time: the same bytes as written at once (and as the writer gave
// before it wrote in slices), the share done told slice after slice, and no
// step that handles the whole list at once.
import { createHash } from "node:crypto";
import { afterEach, expect, it, vi } from "vitest";
import { paraBase64, paraBase64EmFatias } from "../src/util/base64";
import { correrDeUmaVez, correrEmFatias, type Passos, passosOrdenar } from "../src/util/fatias";
import { type Celula, type Folha, xlsx, xlsxEmFatias } from "../src/util/xlsx";

const dia = (i: number) => `2026-${String(1 + (i % 12)).padStart(2, "0")}-${String(1 + (i % 28)).padStart(2, "0")}`;
const linhas: Celula[][] = Array.from({ length: 3_000 }, (_, i) => [
  `Artigo ${i} <&> "${"x".repeat(i % 70)}"`, i % 7 ? i * 1.5 : null, { kz: i * 137 - 500 }, { data: dia(i) }, i % 5 ? "" : "=SOMA(A1)",
]);
// Rows of different lengths: the columns are those of the longest.
const linhasCurtas: Celula[][] = Array.from({ length: 300 }, (_, i) => Array.from({ length: 1 + (i % 4) }, (_, j) => (j ? i * j : `Linha ${i}`)));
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

afterEach(() => vi.restoreAllMocks());

it("a long sheet's text is turned into bytes a piece at a time, never the whole sheet in one step", async () => {
  const codificar = vi.spyOn(TextEncoder.prototype, "encode");
  await xlsxEmFatias(FOLHAS, QUANDO);
  const folha = new TextDecoder().decode(xlsx(FOLHAS, QUANDO)).length;
  const maior = Math.max(...codificar.mock.calls.map(([t]) => t?.length ?? 0));
  expect(maior).toBeGreaterThan(0);
  expect(maior).toBeLessThan(folha / 2);
});

it("no step of a sheet reads every row: its columns are counted as their widths are worked out", async () => {
  // Each step spends a slice's time: every yield closes a slice of one step, and the rows read in it are noted.
  let agora = 0;
  vi.spyOn(performance, "now").mockImplementation(() => (agora += 30));
  let lidas = 0, maior = 0;
  vi.stubGlobal("MessageChannel", class {
    port1 = { onmessage: null as null | (() => void), close() {} };
    port2 = { postMessage: () => setTimeout(() => { maior = Math.max(maior, lidas); lidas = 0; this.port1.onmessage?.(); }) };
  });
  const linhas = new Proxy(linhasCurtas, { get: (t, k, r) => ((typeof k === "string" && /^\d+$/.test(k) && lidas++), Reflect.get(t, k, r)) });
  try {
    const bytes = await xlsxEmFatias([{ linhas }], QUANDO);
    expect(Buffer.from(bytes).equals(Buffer.from(xlsx([{ linhas: linhasCurtas }], QUANDO)))).toBe(true);
  } finally {
    vi.unstubAllGlobals();
  }
  expect(maior).toBeGreaterThan(0);
  expect(maior).toBeLessThanOrEqual(2);
});

it("a slice ends once its time is spent, however slow its steps", async () => {
  let agora = 0;
  vi.spyOn(performance, "now").mockImplementation(() => agora);
  // Steps of 10 ms each: a slice of 25 ms holds three of them.
  function* lentos(): Passos<string> {
    for (let i = 0; i < 200; i++) {
      agora += 10;
      yield;
    }
    return "feito";
  }
  const feitos: number[] = [];
  expect(await correrEmFatias(lentos(), (n) => feitos.push(n))).toBe("feito");
  const fatias = feitos.map((n, i) => n - (feitos[i - 1] ?? 0));
  expect(Math.max(...fatias)).toBeLessThanOrEqual(3);
  expect(feitos.at(-1)).toBe(200);
});

it.each([0, 1, 1_023, 1_024, 1_025, 5_000])("%i positions sorted in steps: the order `sort` gives, no step comparing them all", (n) => {
  // Few distinct values, so ties are many: the position breaks them, as the tables do.
  const valores = Array.from({ length: n }, (_, i) => (i * 7919) % 97);
  const comparar = (a: number, b: number) => valores[a] - valores[b] || a - b;
  const esperado = Array.from({ length: n }, (_, i) => i).sort(comparar);
  let comparacoes = 0, maior = 0;
  const passos = passosOrdenar(n, (a, b) => (comparacoes++, comparar(a, b)));
  for (let r = passos.next(); ; r = passos.next()) {
    maior = Math.max(maior, comparacoes);
    comparacoes = 0;
    if (r.done) {
      expect(r.value).toEqual(esperado);
      break;
    }
  }
  expect(maior).toBeLessThanOrEqual(12_000);
  expect(correrDeUmaVez(passosOrdenar(n, comparar))).toEqual(esperado);
});
