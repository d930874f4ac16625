// A small QR reader for the tests only (byte mode, levels L and M, versions
// 1 to 10): reads the format bits, removes the mask, walks the modules, takes
// the data codewords out of their blocks and returns the text.

// Alignment centres and, per level, [blocks, error-correction codewords per block], as the standard's tables give them.
const ALINHAMENTO = [[], [6, 18], [6, 22], [6, 26], [6, 30], [6, 34], [6, 22, 38], [6, 24, 42], [6, 26, 46], [6, 28, 50]];
const BLOCOS_M = [[1, 10], [1, 16], [1, 26], [2, 18], [2, 24], [4, 16], [4, 18], [4, 22], [5, 22], [5, 26]];
const BLOCOS_L = [[1, 7], [1, 10], [1, 15], [1, 20], [1, 26], [2, 18], [2, 20], [2, 24], [2, 30], [4, 18]];

function formatoValido(d) {
  let r = d << 10;
  for (let i = 14; i >= 10; i--) if ((r >> i) & 1) r ^= 0x537 << (i - 10);
  return ((d << 10) | r) ^ 0x5412;
}

/** The modules of an SVG drawn as one 1×1 rect per dark module, with a quiet zone of `margem`. */
export function matrizDoSvg(rects, margem = 4) {
  const tamanho = Math.max(...rects.map((r) => Math.max(r.x, r.y))) - margem + 1;
  let n = 21;
  while (n < tamanho) n += 4;
  const m = Array.from({ length: n }, () => new Array(n).fill(false));
  for (const r of rects) m[r.y - margem][r.x - margem] = true;
  return m;
}

export function lerQr(m) {
  const n = m.length;
  const versao = (n - 17) / 4;
  if (!Number.isInteger(versao) || versao < 1 || versao > 10) throw new Error(`tamanho ${n} fora do leitor`);
  // Format bits of the copy around the top-left finder.
  const pos = [[8, 0], [8, 1], [8, 2], [8, 3], [8, 4], [8, 5], [8, 7], [8, 8], [7, 8], [5, 8], [4, 8], [3, 8], [2, 8], [1, 8], [0, 8]];
  let lido = 0;
  pos.forEach(([x, y], i) => m[y][x] && (lido |= 1 << i));
  let melhor = -1, distancia = 99;
  for (let d = 0; d < 32; d++) {
    let x = formatoValido(d) ^ lido, c = 0;
    for (; x; x &= x - 1) c++;
    if (c < distancia) (distancia = c), (melhor = d);
  }
  if (distancia > 3) throw new Error("formato ilegível");
  const nivel = ["M", "L", "H", "Q"][melhor >> 3];
  const mascara = melhor & 7;
  if (nivel !== "M" && nivel !== "L") throw new Error(`nível ${nivel} fora do leitor`);

  const funcao = Array.from({ length: n }, () => new Array(n).fill(false));
  const marcar = (x0, y0, l, a) => {
    for (let y = y0; y < y0 + a; y++) for (let x = x0; x < x0 + l; x++) if (x >= 0 && y >= 0 && x < n && y < n) funcao[y][x] = true;
  };
  marcar(0, 0, 9, 9);
  marcar(n - 8, 0, 8, 9);
  marcar(0, n - 8, 9, 8);
  marcar(6, 0, 1, n);
  marcar(0, 6, n, 1);
  const al = ALINHAMENTO[versao - 1];
  const ultima = al[al.length - 1];
  for (const ax of al)
    for (const ay of al) if (!((ax === 6 && ay === 6) || (ax === 6 && ay === ultima) || (ax === ultima && ay === 6))) marcar(ax - 2, ay - 2, 5, 5);
  if (versao >= 7) {
    marcar(n - 11, 0, 3, 6);
    marcar(0, n - 11, 6, 3);
  }
  const mascaras = [
    (x, y) => (x + y) % 2 === 0, (x, y) => y % 2 === 0, (x) => x % 3 === 0, (x, y) => (x + y) % 3 === 0,
    (x, y) => (Math.floor(y / 2) + Math.floor(x / 3)) % 2 === 0, (x, y) => ((x * y) % 2) + ((x * y) % 3) === 0,
    (x, y) => (((x * y) % 2) + ((x * y) % 3)) % 2 === 0, (x, y) => (((x + y) % 2) + ((x * y) % 3)) % 2 === 0,
  ];
  const bits = [];
  let subir = true;
  for (let dir = n - 1; dir > 0; dir -= 2) {
    if (dir === 6) dir--;
    for (let k = 0; k < n; k++) {
      const y = subir ? n - 1 - k : k;
      for (const x of [dir, dir - 1]) if (!funcao[y][x]) bits.push(m[y][x] !== mascaras[mascara](x, y) ? 1 : 0);
    }
    subir = !subir;
  }
  const total = Math.floor(bits.length / 8);
  const palavras = [];
  for (let i = 0; i < total; i++) palavras.push(bits.slice(i * 8, i * 8 + 8).reduce((a, b) => (a << 1) | b, 0));
  const [nb, ec] = (nivel === "M" ? BLOCOS_M : BLOCOS_L)[versao - 1];
  const dadosTotal = total - nb * ec;
  const curto = Math.floor(dadosTotal / nb);
  const longos = dadosTotal % nb;
  const blocos = Array.from({ length: nb }, (_, b) => new Array(curto + (b >= nb - longos ? 1 : 0)));
  let k = 0;
  for (let i = 0; i <= curto; i++)
    for (let b = 0; b < nb; b++) if (i < blocos[b].length) blocos[b][i] = palavras[k++];
  const dados = blocos.flat();
  let p = 0;
  const ler = (c) => {
    let v = 0;
    for (let i = 0; i < c; i++, p++) v = (v << 1) | ((dados[p >> 3] >> (7 - (p & 7))) & 1);
    return v;
  };
  if (ler(4) !== 4) throw new Error("modo que não é de bytes");
  const comprimento = ler(versao < 10 ? 8 : 16);
  const bytes = new Uint8Array(comprimento);
  for (let i = 0; i < comprimento; i++) bytes[i] = ler(8);
  // The data and error-correction modules without their mask (function patterns blank).
  const semMascara = m.map((l, y) => l.map((v, x) => !funcao[y][x] && v !== mascaras[mascara](x, y)));
  return { texto: new TextDecoder().decode(bytes), versao, nivel, mascara, semMascara };
}
