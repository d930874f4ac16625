// Code 128 (sets B and C) for price labels.

// Bar and space widths of the values 0..105, then the stop pattern.
const PADROES = (
  "212222 222122 222221 121223 121322 131222 122213 122312 132212 221213 221312 231212 112232 122132 122231 113222 " +
  "123122 123221 223211 221132 221231 213212 223112 312131 311222 321122 321221 312212 322112 322211 212123 212321 " +
  "232121 111323 131123 131321 112313 132113 132311 211313 231113 231311 112133 112331 132131 113123 113321 133121 " +
  "313121 211331 231131 213113 213311 213131 311123 311321 331121 312113 312311 332111 314111 221411 431111 111224 " +
  "111422 121124 121421 141122 141221 112214 112412 122114 122411 142112 142211 241211 221114 413111 241112 134111 " +
  "111242 121142 121241 114212 124112 124211 411212 421112 421211 212141 214121 412121 111143 111341 131141 114113 " +
  "114311 411113 411311 113141 114131 311141 411131 211412 211214 211232 2331112"
).split(" ");

const digitos = (t: string, i: number) => {
  let n = 0;
  while (i + n < t.length && t[i + n] >= "0" && t[i + n] <= "9") n++;
  return n;
};

/** The values of a text, start and check included, stop excluded. */
export function valoresCode128(texto: string): number[] {
  const t = [...texto].filter((c) => c.charCodeAt(0) >= 32 && c.charCodeAt(0) <= 126).join("");
  if (!t) return [];
  let c = digitos(t, 0) >= 4;
  const v = [c ? 105 : 104];
  for (let i = 0; i < t.length; ) {
    if (c) {
      if (digitos(t, i) >= 2) {
        v.push(Number(t.slice(i, i + 2)));
        i += 2;
      } else {
        v.push(100);
        c = false;
      }
      continue;
    }
    const corrida = digitos(t, i);
    if (corrida >= 6) {
      if (corrida % 2 === 0) {
        v.push(99);
        c = true;
        continue;
      }
      v.push(t.charCodeAt(i) - 32);
      i++;
      v.push(99);
      c = true;
      continue;
    }
    v.push(t.charCodeAt(i) - 32);
    i++;
  }
  v.push(v.reduce((a, x, i) => (i === 0 ? x : a + x * i), 0) % 103);
  return v;
}

/** Bars as [x, width] in modules, and the image width with quiet zones of 10 modules. */
export function barrasCode128(texto: string): { barras: [number, number][]; largura: number } {
  const vs = valoresCode128(texto);
  if (!vs.length) return { barras: [], largura: 0 };
  const barras: [number, number][] = [];
  let x = 10;
  for (const p of [...vs.map((v) => PADROES[v]), PADROES[106]]) {
    [...p].forEach((w, i) => {
      if (i % 2 === 0) barras.push([x, Number(w)]);
      x += Number(w);
    });
  }
  return { barras, largura: x + 10 };
}
