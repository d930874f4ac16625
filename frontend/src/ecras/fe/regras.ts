// The rules of the electronic-invoicing page: the labels of the queue states,
// the document types a series is asked for, and the error texts of a row.

export const ESTADOS = [
  { id: "PENDENTE", rotulo: "Por enviar", tom: "neutro" },
  { id: "ENVIADO", rotulo: "Em validação", tom: "marca" },
  { id: "VALIDO", rotulo: "Válido", tom: "ok" },
  { id: "INVALIDO", rotulo: "Rejeitado", tom: "perigo" },
] as const;
export const rotuloEstado = (id: string): string => ESTADOS.find((e) => e.id === id)?.rotulo ?? id;

export const TIPOS_SERIE = [
  { codigo: "FT", nome: "Factura" },
  { codigo: "FR", nome: "Factura/Recibo" },
  { codigo: "NC", nome: "Nota de Crédito" },
  { codigo: "ND", nome: "Nota de Débito" },
  { codigo: "AF", nome: "Autofacturação" },
  { codigo: "RC", nome: "Recibo" },
];

/** The error texts of a submission row: none when empty; a JSON array gives one text per element, other JSON one text; not JSON, the whole text. */
export function textosDeErros(erros: string | null | undefined): string[] {
  if (erros === null || erros === undefined || erros === "") return [];
  let v: unknown;
  try {
    v = JSON.parse(erros);
  } catch {
    return [erros];
  }
  const texto = (x: unknown): string => (typeof x === "string" ? x : JSON.stringify(x));
  return Array.isArray(v) ? v.map(texto) : [texto(v)];
}

/** The count of a state in `contagem`, 0 when absent. */
export const contagemDe = (contagem: { estado: string; n: number }[] | undefined, estado: string): number =>
  contagem?.find((c) => c.estado === estado)?.n ?? 0;

/** The state filter after pressing a state's button: the same one again clears it. */
export const alternarEstado = (actual: string | null, premido: string): string | null => (actual === premido ? null : premido);

/** The series states of the authority's list. */
export const estadoSerie = (s: unknown): string => ({ A: "Aberta", U: "Em uso", F: "Fechada" } as Record<string, string>)[String(s)] ?? (s === undefined || s === null ? "" : String(s));
