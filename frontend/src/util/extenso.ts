// Amounts in words, as printed on documents and cash reports.

const UNIDADES = [
  "zero", "um", "dois", "três", "quatro", "cinco", "seis", "sete", "oito", "nove", "dez", "onze", "doze",
  "treze", "catorze", "quinze", "dezasseis", "dezassete", "dezoito", "dezanove",
];
const DEZENAS = ["", "", "vinte", "trinta", "quarenta", "cinquenta", "sessenta", "setenta", "oitenta", "noventa"];
const CENTENAS = [
  "", "cento", "duzentos", "trezentos", "quatrocentos", "quinhentos", "seiscentos", "setecentos", "oitocentos",
  "novecentos",
];

/** Words of a number from 1 to 999. */
function ate999(n: number): string {
  if (n === 100) return "cem";
  const partes: string[] = [];
  if (n >= 100) partes.push(CENTENAS[Math.floor(n / 100)]);
  const h = n % 100;
  if (h >= 20) partes.push(DEZENAS[Math.floor(h / 10)] + (h % 10 ? " e " + UNIDADES[h % 10] : ""));
  else if (h > 0) partes.push(UNIDADES[h]);
  return partes.join(" e ");
}

// "e" goes before the last group when that group is below one hundred or a
// round hundred: "mil e cem", "mil e um", "dois milhões e quinhentos mil",
// but "mil duzentos e cinquenta".
const pedeE = (s: number): boolean => s < 100 || s % 100 === 0;

/** Words of the whole number n (0 is "zero"). */
export function inteiroPorExtenso(n: number): string {
  n = Math.floor(Math.abs(n));
  if (n === 0) return "zero";
  const grupos: [number, string, string][] = [
    [1e9, "mil milhões", "mil milhões"],
    [1e6, "milhão", "milhões"],
    [1e3, "mil", "mil"],
  ];
  const partes: { texto: string; s: number }[] = [];
  let resto = n;
  for (const [escala, singular, plural] of grupos) {
    const s = Math.floor(resto / escala);
    resto %= escala;
    if (s === 0) continue;
    if (escala === 1e3 && s === 1) partes.push({ texto: "mil", s });
    else partes.push({ texto: `${ate999(s)} ${s === 1 ? singular : plural}`, s });
  }
  if (resto > 0) partes.push({ texto: ate999(resto), s: resto });
  let texto = partes[0].texto;
  for (let i = 1; i < partes.length; i++) {
    const ultima = i === partes.length - 1;
    texto += (ultima && pedeE(partes[i].s) ? " e " : " ") + partes[i].texto;
  }
  return texto;
}

/** An amount in cêntimos in words; negative amounts read like their absolute value. */
export function porExtenso(centimos: number): string {
  const c = Math.round(Math.abs(centimos));
  const n = Math.floor(c / 100);
  const m = c % 100;
  let t = `${inteiroPorExtenso(n)} ${n === 1 ? "kwanza" : "kwanzas"}`;
  if (m !== 0) t += ` e ${inteiroPorExtenso(m)} ${m === 1 ? "cêntimo" : "cêntimos"}`;
  return t.charAt(0).toUpperCase() + t.slice(1);
}
