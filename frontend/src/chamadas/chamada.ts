// A call ready to send: the method and the params its record accepts.
// Screens send it with `chamar(c.metodo, c.params)`.
export type Chamada = { metodo: string; params: Record<string, unknown> | null };

/** Cêntimos always go as whole numbers. */
export const cent = (v: number): number => Math.round(v);

/** Keeps only the keys whose value is not undefined (undefined means "leave the record's default"). */
export function semIndefinidos<T extends Record<string, unknown>>(o: T): Record<string, unknown> {
  return Object.fromEntries(Object.entries(o).filter(([, v]) => v !== undefined));
}
