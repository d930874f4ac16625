// Spreadsheet (XLSX) writer: Office Open XML parts in a ZIP of stored entries,
// written at once or, for long lists, a slice at a time (util/fatias).
import { correrDeUmaVez, correrEmFatias, type Passos } from "./fatias";

export type Celula = number | string | { kz: number } | { data: string } | null | undefined;
export type Folha = { nome?: string; linhas: Celula[][]; cabecalho?: number; linhaTabela?: number };

const PROIBIDOS = /[[\]:*?/\\]/g;

export function nomesDasFolhas(folhas: Folha[]): string[] {
  const usados: string[] = [];
  return folhas.map((f, i) => {
    const omissao = `Folha${i + 1}`;
    let nome = (f.nome ?? omissao).replace(PROIBIDOS, " ").trim().slice(0, 31) || omissao;
    if (usados.some((u) => u.toLowerCase() === nome.toLowerCase())) {
      const base = nome.slice(0, 28);
      for (let n = 2; ; n++) {
        const candidato = `${base} ${n}`;
        if (!usados.some((u) => u.toLowerCase() === candidato.toLowerCase())) {
          nome = candidato;
          break;
        }
      }
    }
    usados.push(nome);
    return nome;
  });
}

export function colunaEmLetras(i: number): string {
  let s = "";
  for (let n = i + 1; n > 0; n = Math.floor((n - 1) / 26)) s = String.fromCharCode(65 + ((n - 1) % 26)) + s;
  return s;
}

const escapar = (t: string): string =>
  t
    .replace(/[\u0000-\u0008\u000B\u000C\u000E-\u001F]/g, "")
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;");

/** Spreadsheet serial day of "YYYY-MM-DD[ T]HH:MM"; null when unreadable. */
export function diaSerial(texto: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2}))?/.exec(texto);
  if (!m) return null;
  const dia = Date.UTC(+m[1], +m[2] - 1, +m[3]);
  if (Number.isNaN(dia)) return null;
  const base = Date.UTC(1899, 11, 30);
  let serial = (dia - base) / 86400000;
  if (m[4] !== undefined) serial += (+m[4] * 60 + +m[5]) / 1440;
  return serial;
}

function textoDaCelula(c: Celula): string {
  if (c === null || c === undefined) return "";
  if (typeof c === "number") return Number.isFinite(c) ? String(c) : "";
  if (typeof c === "string") return c;
  if ("kz" in c) return (c.kz / 100).toFixed(2);
  return c.data;
}

// The cell of row `r` (from 1) and column `j` (from 0); nothing for an empty one.
function celulaXml(c: Celula, r: number, j: number, negrito: string): string {
  const ref = `${colunaEmLetras(j)}${r}`;
  if (c === null || c === undefined || c === "") return "";
  if (typeof c === "number") return Number.isFinite(c) ? `<c r="${ref}"${negrito}><v>${c}</v></c>` : "";
  // A text is an inline string, never a formula cell, whatever it starts with (util/formulas).
  if (typeof c === "string") return `<c r="${ref}" t="inlineStr"${negrito}><is><t xml:space="preserve">${escapar(c)}</t></is></c>`;
  if ("kz" in c) return `<c r="${ref}" s="1"><v>${(c.kz / 100).toFixed(2)}</v></c>`;
  const serial = diaSerial(c.data);
  return serial === null ? "" : `<c r="${ref}" s="2"><v>${serial}</v></c>`;
}

// Rows joined into one piece of the sheet's XML: a workbook of a hundred
// thousand rows is never one string (nor its bytes one encoding step), and a
// piece is turned into bytes as soon as it is written, so its text dies young.
const LINHAS_POR_PEDACO = 250;

/**
 * The sheet's XML handed to `pedaco` a piece at a time (joined, the whole
 * text), a step per row in each of its two passes (the columns' widths, then
 * the rows): run at once or a slice at a time, the same text.
 */
function* passosFolhaXml(f: Folha, pedaco: (texto: string) => void): Passos<void> {
  const cabecalho = f.cabecalho ?? 1;
  const linhaTabela = f.linhaTabela ?? cabecalho;
  // The widest text of each column, and so the columns, in one pass: no step goes over every row.
  const maiores: number[] = [];
  for (const l of f.linhas) {
    for (let j = 0; j < l.length; j++) maiores[j] = Math.max(maiores[j] ?? 0, textoDaCelula(l[j]).length);
    yield;
  }
  const colunas = Math.max(1, maiores.length);
  const larguras = Array.from({ length: colunas }, (_, j) => Math.min(60, Math.max(8, (maiores[j] ?? 0) + 2)));
  const painel =
    linhaTabela > 0
      ? `<sheetViews><sheetView workbookViewId="0"><pane ySplit="${linhaTabela}" topLeftCell="A${linhaTabela + 1}" activePane="bottomLeft" state="frozen"/></sheetView></sheetViews>`
      : "";
  const cols = larguras.map((w, j) => `<col min="${j + 1}" max="${j + 1}" width="${w}" customWidth="1"/>`).join("");
  pedaco(
    `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>` +
    `<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">${painel}<cols>${cols}</cols><sheetData>`,
  );
  let linhas: string[] = [];
  for (let i = 0; i < f.linhas.length; i++) {
    const r = i + 1;
    const negrito = r <= cabecalho ? ' s="3"' : "";
    linhas.push(`<row r="${r}">${f.linhas[i].map((c, j) => celulaXml(c, r, j, negrito)).join("")}</row>`);
    if (linhas.length === LINHAS_POR_PEDACO) {
      pedaco(linhas.join(""));
      linhas = [];
    }
    yield;
  }
  const filtro =
    linhaTabela > 0 && f.linhas.length > linhaTabela
      ? `<autoFilter ref="A${linhaTabela}:${colunaEmLetras(colunas - 1)}${f.linhas.length}"/>`
      : "";
  pedaco(`${linhas.join("")}</sheetData>${filtro}</worksheet>`);
}

export function folhaXml(f: Folha): string {
  const pedacos: string[] = [];
  correrDeUmaVez(passosFolhaXml(f, (p) => pedacos.push(p)));
  return pedacos.join("");
}

const ESTILOS =
  `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>` +
  `<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">` +
  `<numFmts count="1"><numFmt numFmtId="164" formatCode="dd/mm/yyyy"/></numFmts>` +
  `<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts>` +
  `<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>` +
  `<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>` +
  `<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>` +
  `<cellXfs count="4"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>` +
  `<xf numFmtId="4" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>` +
  `<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>` +
  `<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/></cellXfs>` +
  `</styleSheet>`;

/** The parts of the workbook before its sheets, in their order in the ZIP. */
function partesFixas(nomes: string[]): [string, string][] {
  const n = nomes.length;
  const x = `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>`;
  const tipos =
    x +
    `<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">` +
    `<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>` +
    `<Default Extension="xml" ContentType="application/xml"/>` +
    `<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>` +
    `<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>` +
    nomes
      .map(
        (_, i) =>
          `<Override PartName="/xl/worksheets/sheet${i + 1}.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>`,
      )
      .join("") +
    `</Types>`;
  const rels =
    x +
    `<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">` +
    `<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>` +
    `</Relationships>`;
  const livro =
    x +
    `<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>` +
    nomes.map((nome, i) => `<sheet name="${escapar(nome)}" sheetId="${i + 1}" r:id="rId${i + 1}"/>`).join("") +
    `</sheets></workbook>`;
  const livroRels =
    x +
    `<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">` +
    nomes
      .map(
        (_, i) =>
          `<Relationship Id="rId${i + 1}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet${i + 1}.xml"/>`,
      )
      .join("") +
    `<Relationship Id="rId${n + 1}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>` +
    `</Relationships>`;
  return [
    ["[Content_Types].xml", tipos],
    ["_rels/.rels", rels],
    ["xl/workbook.xml", livro],
    ["xl/_rels/workbook.xml.rels", livroRels],
    ["xl/styles.xml", ESTILOS],
  ];
}

let tabelaCrc: Uint32Array | null = null;
// The CRC-32 of the pieces of `bytes` one after another, a step per 64 KiB.
function* passosCrc32(pedacos: Uint8Array[]): Passos<number> {
  if (!tabelaCrc) {
    tabelaCrc = new Uint32Array(256);
    for (let i = 0; i < 256; i++) {
      let c = i;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      tabelaCrc[i] = c >>> 0;
    }
  }
  const t = tabelaCrc;
  let crc = 0xffffffff;
  for (const bytes of pedacos) {
    for (let inicio = 0; inicio < bytes.length; inicio += 65536) {
      const fim = Math.min(bytes.length, inicio + 65536);
      for (let i = inicio; i < fim; i++) crc = t[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
      yield;
    }
  }
  return (crc ^ 0xffffffff) >>> 0;
}
export const crc32 = (bytes: Uint8Array): number => correrDeUmaVez(passosCrc32([bytes]));

/** A ZIP of stored entries with UTF-8 names. */
export const zipGuardado = (entradas: [string, Uint8Array][], quando = new Date()): Uint8Array =>
  correrDeUmaVez(passosZip(entradas.map(([nome, dados]) => [nome, [dados]]), quando));

// The entries' data in pieces (a long sheet's), written one after another; a step per piece copied.
function* passosZip(entradas: [string, Uint8Array[]][], quando: Date): Passos<Uint8Array> {
  const hora = (quando.getHours() << 11) | (quando.getMinutes() << 5) | (quando.getSeconds() >> 1);
  const dia = ((quando.getFullYear() - 1980) << 9) | ((quando.getMonth() + 1) << 5) | quando.getDate();
  const enc = new TextEncoder();
  const locais: Uint8Array[] = [];
  const centrais: Uint8Array[] = [];
  let deslocamento = 0;
  for (const [nome, pedacos] of entradas) {
    const n = enc.encode(nome);
    const crc = yield* passosCrc32(pedacos);
    const tamanho = pedacos.reduce((a, p) => a + p.length, 0);
    const local = new DataView(new ArrayBuffer(30 + n.length));
    local.setUint32(0, 0x04034b50, true);
    local.setUint16(4, 20, true);
    local.setUint16(6, 0x0800, true);
    local.setUint16(8, 0, true);
    local.setUint16(10, hora, true);
    local.setUint16(12, dia, true);
    local.setUint32(14, crc, true);
    local.setUint32(18, tamanho, true);
    local.setUint32(22, tamanho, true);
    local.setUint16(26, n.length, true);
    new Uint8Array(local.buffer).set(n, 30);
    const central = new DataView(new ArrayBuffer(46 + n.length));
    central.setUint32(0, 0x02014b50, true);
    central.setUint16(4, 20, true);
    central.setUint16(6, 20, true);
    central.setUint16(8, 0x0800, true);
    central.setUint16(10, 0, true);
    central.setUint16(12, hora, true);
    central.setUint16(14, dia, true);
    central.setUint32(16, crc, true);
    central.setUint32(20, tamanho, true);
    central.setUint32(24, tamanho, true);
    central.setUint16(28, n.length, true);
    central.setUint32(42, deslocamento, true);
    new Uint8Array(central.buffer).set(n, 46);
    locais.push(new Uint8Array(local.buffer), ...pedacos);
    centrais.push(new Uint8Array(central.buffer));
    deslocamento += 30 + n.length + tamanho;
  }
  const tamanhoCentral = centrais.reduce((a, c) => a + c.length, 0);
  const fim = new DataView(new ArrayBuffer(22));
  fim.setUint32(0, 0x06054b50, true);
  fim.setUint16(8, entradas.length, true);
  fim.setUint16(10, entradas.length, true);
  fim.setUint32(12, tamanhoCentral, true);
  fim.setUint32(16, deslocamento, true);
  const partes = [...locais, ...centrais, new Uint8Array(fim.buffer)];
  const total = new Uint8Array(partes.reduce((a, p) => a + p.length, 0));
  let i = 0;
  for (const p of partes) {
    total.set(p, i);
    i += p.length;
    yield;
  }
  return total;
}

function* passosXlsx(folhas: Folha[], quando: Date): Passos<Uint8Array> {
  const enc = new TextEncoder();
  const entradas = partesFixas(nomesDasFolhas(folhas)).map(([nome, texto]): [string, Uint8Array[]] => [nome, [enc.encode(texto)]]);
  for (let i = 0; i < folhas.length; i++) {
    const bytes: Uint8Array[] = [];
    yield* passosFolhaXml(folhas[i], (p) => bytes.push(enc.encode(p)));
    entradas.push([`xl/worksheets/sheet${i + 1}.xml`, bytes]);
  }
  return yield* passosZip(entradas, quando);
}

export const xlsx = (folhas: Folha[], quando = new Date()): Uint8Array => correrDeUmaVez(passosXlsx(folhas, quando));

/**
 * The same workbook as `xlsx`, written a slice at a time; `progresso` is told
 * the share done (0 to 1) after each slice.
 */
export function xlsxEmFatias(folhas: Folha[], quando = new Date(), progresso?: (p: number) => void): Promise<Uint8Array> {
  // Two steps a row (its width, its XML); the checksums' few steps end it.
  const passos = Math.max(1, 2 * folhas.reduce((s, f) => s + f.linhas.length, 0));
  // Told only when the whole percentage moves: each telling may draw the screen again.
  let dito = -1;
  return correrEmFatias(passosXlsx(folhas, quando), progresso && ((n) => {
    const p = Math.min(1, n / passos);
    if (Math.floor(p * 100) !== dito) progresso(p);
    dito = Math.floor(p * 100);
  }));
}
