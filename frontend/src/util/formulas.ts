// Text a spreadsheet would read as a formula: one that starts with "=", "+",
// "-" or "@" (or a tab or carriage return before them), unless it is a plain
// number such as "-12,50". Exports never let such a text run: the XLSX writer
// stores every text as an inline string (never a formula cell), and the CSV
// writer puts an apostrophe before it, which the spreadsheet shows as text.

const INICIO_DE_FORMULA = /^[=+\-@\t\r]/;
const NUMERO_SIMPLES = /^[+-]?\d[\d.,]*$/;

export const pareceFormula = (texto: string): boolean => INICIO_DE_FORMULA.test(texto) && !NUMERO_SIMPLES.test(texto);

/** The text as a spreadsheet shows it, never run: an apostrophe before one that would be read as a formula. */
export const semFormula = (texto: string): string => (pareceFormula(texto) ? `'${texto}` : texto);
