// A call as data: the method and the params its record accepts. Builders in
// this folder make them; `enviar` sends one through `chamar`.
import { chamarLonga } from "../transporte/chamada_longa";
import { chamar } from "../transporte/chamar";

export type Chamada = { metodo: string; params: unknown };
export const enviar = <T = any>(c: Chamada): Promise<T> => chamar<T>(c.metodo, c.params);
/** `enviar` for a call that only reads and answers a long list (transporte/chamada_longa). */
export const enviarLonga = <T = any>(c: Chamada): Promise<T> => chamarLonga<T>(c.metodo, c.params);
/** The object without its undefined members (an absent field, not null). */
export const semVazios = <T extends Record<string, unknown>>(o: T): T =>
  Object.fromEntries(Object.entries(o).filter(([, v]) => v !== undefined)) as T;
