// The fee grid's rules: month labels, the marks of the cells, the enrolment's first month and the year's defaults.

const MESES = ["Jan", "Fev", "Mar", "Abr", "Mai", "Jun", "Jul", "Ago", "Set", "Out", "Nov", "Dez"];
const p2 = (n: number) => String(n).padStart(2, "0");

/** "2026-09" (or "2026-09-01") → "Set 26". */
export const rotuloMes = (mes: string): string => (mes ? `${MESES[Number(mes.slice(5, 7)) - 1]} ${mes.slice(2, 4)}` : "\u2014");

export type Marca = { marca: string; titulo: string; classe: string };
export const MARCAS: Record<string, Marca> = {
  PAGA: { marca: "✓", titulo: "Paga", classe: "ok" },
  PARCIAL: { marca: "½", titulo: "Paga em parte", classe: "destaque" },
  DIVIDA: { marca: "!", titulo: "Em dívida", classe: "perigo" },
  ANULADA: { marca: "×", titulo: "Factura anulada", classe: "anulada" },
  POR_FACTURAR: { marca: "•", titulo: "Por facturar", classe: "por-facturar" },
  FUTURO: { marca: "·", titulo: "Ainda não", classe: "futuro" },
  FORA: { marca: "—", titulo: "Fora da matrícula", classe: "fora" },
  BOLSA: { marca: "B", titulo: "Bolsa integral", classe: "marca" },
};

export type Celula = { mes: string; estado: string; numero_doc?: string | null; pendente?: number; total?: number };

/** A cell's mark and its tooltip "<month>: <title>" + " — <doc>" + " (falta <pendente>)" or " (<total>)". */
export function marcaDaCelula(c: Celula, m: (v: number) => string): Marca & { dica: string } {
  const b = MARCAS[c.estado] ?? { marca: "?", titulo: c.estado, classe: "" };
  let dica = `${rotuloMes(c.mes)}: ${b.titulo}`;
  if (c.numero_doc) dica += ` — ${c.numero_doc}`;
  if (c.pendente && c.pendente > 0) dica += ` (falta ${m(c.pendente)})`;
  else if (c.total && c.total > 0) dica += ` (${m(c.total)})`;
  return { ...b, dica };
}

/** The first fee of an enrolment: this month, clamped into the year's first and last month ("YYYY-MM"). */
export function primeiroMesPadrao(hoje: Date, inicio: string, fim: string): string {
  const agora = `${hoje.getFullYear()}-${p2(hoje.getMonth() + 1)}`;
  const i = inicio.slice(0, 7), f = fim.slice(0, 7);
  return agora < i ? i : agora > f ? f : agora;
}

/** A new year's defaults: "<this>/<next>", September of this year to June of the next. */
export function anoPadrao(hoje: Date): { designacao: string; inicio: string; fim: string } {
  const a = hoje.getFullYear();
  return { designacao: `${a}/${a + 1}`, inicio: `${a}-09`, fim: `${a + 1}-06` };
}

/** The months from `inicio` to `fim` ("YYYY-MM"). */
export function mesesEntre(inicio: string, fim: string): string[] {
  const r: string[] = [];
  let [a, m] = [Number(inicio.slice(0, 4)), Number(inicio.slice(5, 7))];
  const f = fim.slice(0, 7);
  for (let i = 0; i < 24; i++) {
    const t = `${a}-${p2(m)}`;
    if (t > f) break;
    r.push(t);
    if (++m > 12) { m = 1; a++; }
  }
  return r;
}

/** A discount typed with a decimal comma; not a number gives 0. */
export function lerDesconto(t: string): number {
  const n = Number(t.trim().replace(",", "."));
  return Number.isFinite(n) && t.trim() !== "" ? n : 0;
}

export const facturas = (n: number): string => (n === 1 ? "factura" : "facturas");

/** A class fee of 0 or none is no fee of its own: billing takes the fee article's price. */
export const temPropinaPropria = (propina: number | null | undefined): propina is number => Number(propina) > 0;
