// QR Code Model 2 encoder (byte mode): the symbol of the tax authority's
// verification link on printed documents.

export type NivelQr = "L" | "M" | "Q" | "H";
export type SimboloQr = { tamanho: number; modulos: boolean[][]; versao: number };

const NIVEIS: NivelQr[] = ["L", "M", "Q", "H"];
// Error-correction codewords per block and number of blocks, by level (L, M, Q, H) and version 1..40.
const EC_POR_BLOCO = [
  [7, 10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28, 28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30],
  [10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26, 26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28],
  [13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30, 28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30],
  [17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28, 30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30],
];
const BLOCOS = [
  [1, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 4, 6, 6, 6, 6, 7, 8, 8, 9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25],
  [1, 1, 1, 2, 2, 4, 4, 4, 5, 5, 5, 8, 9, 9, 10, 10, 11, 13, 14, 16, 17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49],
  [1, 1, 2, 2, 4, 4, 6, 6, 8, 8, 8, 10, 12, 16, 12, 17, 16, 18, 21, 20, 23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68],
  [1, 1, 2, 4, 4, 4, 5, 6, 8, 8, 11, 11, 16, 16, 18, 16, 19, 21, 25, 25, 25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81],
];
// The two format bits of each level (L, M, Q, H).
const BITS_NIVEL = [1, 0, 3, 2];

/** Centres of the alignment patterns of a version. */
export function posicoesAlinhamento(versao: number): number[] {
  if (versao === 1) return [];
  const n = Math.floor(versao / 7) + 2;
  const passo = Math.floor((versao * 8 + n * 3 + 5) / (n * 4 - 4)) * 2;
  const r = [6];
  for (let p = versao * 4 + 10; r.length < n; p -= passo) r.splice(1, 0, p);
  return r;
}

/** Modules available for data and error correction in a version. */
function modulosDeDados(versao: number): number {
  let r = (16 * versao + 128) * versao + 64;
  if (versao >= 2) {
    const n = Math.floor(versao / 7) + 2;
    r -= (25 * n - 10) * n - 55;
    if (versao >= 7) r -= 36;
  }
  return r;
}

export function palavrasDeDados(versao: number, nivel: NivelQr): number {
  const i = NIVEIS.indexOf(nivel);
  return Math.floor(modulosDeDados(versao) / 8) - EC_POR_BLOCO[i][versao - 1] * BLOCOS[i][versao - 1];
}

// Reed-Solomon over GF(256) with the polynomial 0x11D.
function multiplicarGf(x: number, y: number): number {
  let z = 0;
  for (let i = 7; i >= 0; i--) {
    z = (z << 1) ^ ((z >>> 7) * 0x11d);
    z ^= ((y >>> i) & 1) * x;
  }
  return z;
}

function divisorRs(grau: number): number[] {
  const r = new Array(grau).fill(0);
  r[grau - 1] = 1;
  let raiz = 1;
  for (let i = 0; i < grau; i++) {
    for (let j = 0; j < r.length; j++) {
      r[j] = multiplicarGf(r[j], raiz);
      if (j + 1 < r.length) r[j] ^= r[j + 1];
    }
    raiz = multiplicarGf(raiz, 0x02);
  }
  return r;
}

function restoRs(dados: number[], divisor: number[]): number[] {
  const r = divisor.map(() => 0);
  for (const b of dados) {
    const f = b ^ (r.shift() as number);
    r.push(0);
    divisor.forEach((c, i) => (r[i] ^= multiplicarGf(c, f)));
  }
  return r;
}

/** The final codeword sequence: data split in blocks, each with its error correction, interleaved. */
export function palavrasFinais(dados: number[], versao: number, nivel: NivelQr): number[] {
  const i = NIVEIS.indexOf(nivel);
  const nBlocos = BLOCOS[i][versao - 1];
  const ec = EC_POR_BLOCO[i][versao - 1];
  const total = Math.floor(modulosDeDados(versao) / 8);
  const curtos = nBlocos - (total % nBlocos);
  const tamCurto = Math.floor(total / nBlocos);
  const divisor = divisorRs(ec);
  const blocos: number[][] = [];
  for (let b = 0, k = 0; b < nBlocos; b++) {
    const d = dados.slice(k, k + tamCurto - ec + (b < curtos ? 0 : 1));
    k += d.length;
    const e = restoRs(d, divisor);
    if (b < curtos) d.push(0);
    blocos.push(d.concat(e));
  }
  const r: number[] = [];
  for (let p = 0; p < blocos[0].length; p++)
    blocos.forEach((bl, b) => {
      if (p !== tamCurto - ec || b >= curtos) r.push(bl[p]);
    });
  return r;
}

const MASCARAS: ((x: number, y: number) => boolean)[] = [
  (x, y) => (x + y) % 2 === 0,
  (_x, y) => y % 2 === 0,
  (x) => x % 3 === 0,
  (x, y) => (x + y) % 3 === 0,
  (x, y) => (Math.floor(x / 3) + Math.floor(y / 2)) % 2 === 0,
  (x, y) => ((x * y) % 2) + ((x * y) % 3) === 0,
  (x, y) => (((x * y) % 2) + ((x * y) % 3)) % 2 === 0,
  (x, y) => (((x + y) % 2) + ((x * y) % 3)) % 2 === 0,
];

/** The 15 format bits of a level and mask (BCH code, XOR 0x5412). */
export function bitsFormato(nivel: NivelQr, mascara: number): number {
  const d = (BITS_NIVEL[NIVEIS.indexOf(nivel)] << 3) | mascara;
  let r = d;
  for (let i = 0; i < 10; i++) r = (r << 1) ^ ((r >>> 9) * 0x537);
  return ((d << 10) | r) ^ 0x5412;
}

class Matriz {
  m: boolean[][];
  funcao: boolean[][];
  constructor(readonly n: number) {
    this.m = Array.from({ length: n }, () => new Array(n).fill(false));
    this.funcao = Array.from({ length: n }, () => new Array(n).fill(false));
  }
  fixar(x: number, y: number, escuro: boolean) {
    this.m[y][x] = escuro;
    this.funcao[y][x] = true;
  }
}

function desenharFuncoes(q: Matriz, versao: number) {
  const n = q.n;
  for (let i = 0; i < n; i++) {
    q.fixar(6, i, i % 2 === 0);
    q.fixar(i, 6, i % 2 === 0);
  }
  for (const [cx, cy] of [[3, 3], [n - 4, 3], [3, n - 4]])
    for (let dy = -4; dy <= 4; dy++)
      for (let dx = -4; dx <= 4; dx++) {
        const x = cx + dx, y = cy + dy;
        if (x < 0 || y < 0 || x >= n || y >= n) continue;
        const d = Math.max(Math.abs(dx), Math.abs(dy));
        q.fixar(x, y, d !== 2 && d !== 4);
      }
  const al = posicoesAlinhamento(versao);
  al.forEach((ax, i) =>
    al.forEach((ay, j) => {
      if ((i === 0 && j === 0) || (i === 0 && j === al.length - 1) || (i === al.length - 1 && j === 0)) return;
      for (let dy = -2; dy <= 2; dy++)
        for (let dx = -2; dx <= 2; dx++) q.fixar(ax + dx, ay + dy, Math.max(Math.abs(dx), Math.abs(dy)) !== 1);
    }),
  );
  desenharFormato(q, 0);
  if (versao >= 7) {
    let r = versao;
    for (let i = 0; i < 12; i++) r = (r << 1) ^ ((r >>> 11) * 0x1f25);
    const bits = (versao << 12) | r;
    for (let i = 0; i < 18; i++) {
      const b = ((bits >>> i) & 1) === 1;
      const a = n - 11 + (i % 3), c = Math.floor(i / 3);
      q.fixar(a, c, b);
      q.fixar(c, a, b);
    }
  }
}

function desenharFormato(q: Matriz, bits: number) {
  const n = q.n;
  const bit = (i: number) => ((bits >>> i) & 1) === 1;
  for (let i = 0; i <= 5; i++) q.fixar(8, i, bit(i));
  q.fixar(8, 7, bit(6));
  q.fixar(8, 8, bit(7));
  q.fixar(7, 8, bit(8));
  for (let i = 9; i < 15; i++) q.fixar(14 - i, 8, bit(i));
  for (let i = 0; i < 8; i++) q.fixar(n - 1 - i, 8, bit(i));
  for (let i = 8; i < 15; i++) q.fixar(8, n - 15 + i, bit(i));
  q.fixar(8, n - 8, true);
}

function colocarDados(q: Matriz, palavras: number[]) {
  const n = q.n;
  let i = 0;
  for (let dir = n - 1; dir >= 1; dir -= 2) {
    if (dir === 6) dir = 5;
    for (let v = 0; v < n; v++)
      for (let j = 0; j < 2; j++) {
        const x = dir - j;
        const subir = ((dir + 1) & 2) === 0;
        const y = subir ? n - 1 - v : v;
        if (q.funcao[y][x]) continue;
        if (i < palavras.length * 8) q.m[y][x] = ((palavras[i >>> 3] >>> (7 - (i & 7))) & 1) === 1;
        i++;
      }
  }
}

function aplicarMascara(q: Matriz, k: number) {
  for (let y = 0; y < q.n; y++) for (let x = 0; x < q.n; x++) if (!q.funcao[y][x] && MASCARAS[k](x, y)) q.m[y][x] = !q.m[y][x];
}

/** The penalty of a finished symbol by the four rules of the standard. */
export function penalizacao(m: boolean[][]): number {
  const n = m.length;
  let p = 0;
  const linhas: boolean[][] = [];
  for (let y = 0; y < n; y++) linhas.push(m[y]);
  for (let x = 0; x < n; x++) linhas.push(m.map((l) => l[x]));
  for (const l of linhas) {
    let corrida = 1;
    for (let i = 1; i <= n; i++) {
      if (i < n && l[i] === l[i - 1]) corrida++;
      else {
        if (corrida >= 5) p += 3 + corrida - 5;
        corrida = 1;
      }
    }
    const t = l.map((b) => (b ? "1" : "0")).join("");
    for (const padrao of ["10111010000", "00001011101"])
      for (let k = t.indexOf(padrao); k >= 0; k = t.indexOf(padrao, k + 1)) p += 40;
  }
  let escuros = 0;
  for (let y = 0; y < n; y++)
    for (let x = 0; x < n; x++) {
      if (m[y][x]) escuros++;
      if (x + 1 < n && y + 1 < n) {
        const c = m[y][x];
        if (m[y][x + 1] === c && m[y + 1][x] === c && m[y + 1][x + 1] === c) p += 3;
      }
    }
  p += Math.floor(Math.abs((escuros * 100) / (n * n) - 50) / 5) * 10;
  return p;
}

/** Encodes a text (UTF-8, byte mode) at a level from a minimum version. */
export function codigo_qr(texto: string, nivel: NivelQr = "M", versaoMinima = 1): SimboloQr {
  const bytes = Array.from(new TextEncoder().encode(texto));
  let versao = Math.max(1, versaoMinima);
  for (; ; versao++) {
    if (versao > 40) throw new Error("Texto demasiado longo para um QR code.");
    const bitsContagem = versao < 10 ? 8 : 16;
    if (4 + bitsContagem + 8 * bytes.length <= palavrasDeDados(versao, nivel) * 8) break;
  }
  const capacidade = palavrasDeDados(versao, nivel) * 8;
  const bits: number[] = [];
  const juntar = (v: number, n: number) => {
    for (let i = n - 1; i >= 0; i--) bits.push((v >>> i) & 1);
  };
  juntar(4, 4);
  juntar(bytes.length, versao < 10 ? 8 : 16);
  bytes.forEach((b) => juntar(b, 8));
  juntar(0, Math.min(4, capacidade - bits.length));
  juntar(0, (8 - (bits.length % 8)) % 8);
  for (let pad = 0xec; bits.length < capacidade; pad ^= 0xec ^ 0x11) juntar(pad, 8);
  const dados: number[] = [];
  for (let i = 0; i < bits.length; i += 8) dados.push(bits.slice(i, i + 8).reduce((a, b) => (a << 1) | b, 0));
  const palavras = palavrasFinais(dados, versao, nivel);

  const tamanho = versao * 4 + 17;
  let melhor: boolean[][] | null = null;
  let melhorPena = Infinity;
  for (let k = 0; k < 8; k++) {
    const q = new Matriz(tamanho);
    desenharFuncoes(q, versao);
    colocarDados(q, palavras);
    aplicarMascara(q, k);
    desenharFormato(q, bitsFormato(nivel, k));
    const pena = penalizacao(q.m);
    if (pena < melhorPena) {
      melhorPena = pena;
      melhor = q.m;
    }
  }
  return { tamanho, modulos: melhor!, versao };
}
