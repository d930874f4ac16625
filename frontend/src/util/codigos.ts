// Barcode classification, check digit and the reader's timing.

export function classeDoCodigo(codigo: string): string {
  const c = codigo.trim();
  const semPrefixo = /^\][A-Za-z0-9]{2}/.test(c) ? c.slice(3) : c;
  if ((semPrefixo.startsWith("(01)") || /^01\d{14}/.test(semPrefixo)) && semPrefixo.length > 16)
    return "GS1 (com lote ou validade)";
  if (/^97[89]\d{10}$/.test(c)) return "ISBN (livro)";
  if (/^\d{13}$/.test(c)) return "EAN-13";
  if (/^\d{8}$/.test(c)) return "EAN-8";
  if (/^\d{12}$/.test(c)) return "UPC-A";
  if (/^\d{14}$/.test(c)) return "GTIN-14 (caixa)";
  return "Código interno (Code 128, Code 39 ou QR)";
}

/** true or false for codes that carry a check digit; null when none applies. */
export function digitoCerto(codigo: string): boolean | null {
  const c = codigo.trim();
  if (!/^\d+$/.test(c) || ![8, 12, 13, 14].includes(c.length)) return null;
  let soma = 0;
  const corpo = c.slice(0, -1);
  for (let i = 0; i < corpo.length; i++) {
    const d = Number(corpo[corpo.length - 1 - i]);
    soma += d * (i % 2 === 0 ? 3 : 1);
  }
  return (10 - (soma % 10)) % 10 === Number(c[c.length - 1]);
}

export type Leitura = { codigo: string; terminador: "Enter" | "Tab" | "nenhum"; msPorCaracter: number };

/** Judges a closed buffer: a reading, or null when it looks typed by hand. */
export function julgarLeitura(
  teclas: { c: string; t: number }[],
  terminador: Leitura["terminador"],
  maiorIntervalo: number,
): Leitura | null {
  const minimo = terminador === "nenhum" ? 8 : 4;
  if (teclas.length < Math.max(2, minimo)) return null;
  const intervalos: number[] = [];
  for (let i = 1; i < teclas.length; i++) intervalos.push(teclas[i].t - teclas[i - 1].t);
  if (intervalos.some((g) => g > maiorIntervalo)) return null;
  const media = intervalos.reduce((a, b) => a + b, 0) / intervalos.length;
  return { codigo: teclas.map((k) => k.c).join("").trim(), terminador, msPorCaracter: Math.round(media) };
}

export const maiorIntervaloDoLeitor = (semFios: boolean): number => (semFios ? 120 : 70);
