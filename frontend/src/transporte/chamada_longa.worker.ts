// The worker of `chamarLonga` (chamada_longa.ts): makes the call the page
// asked for and reads its answer here, then hands its lists back a piece at a
// time, each piece a message the page takes in a moment: a list answered, or
// the long lists of an object answered (a suggestion's lines, a school's
// classes of debtors). A message costs the page in proportion to the values
// it carries, not to its items: a school's 48 classes of debtors are 48
// items but 5,000 pupils, and handed over as one message they held a slow
// till 285 ms. So a piece is cut by the values its items hold.
import { type Credencial, chamarCom } from "./chamar";

/**
 * At most this many values (each field of an item, each field of the items of
 * a list inside it) in one message, unless one item alone holds more: some
 * 600 rows of a stock list, a few milliseconds of the page's time at 1× (pieces
 * of 30,000 values took a slow till up to a quarter of a second each).
 */
export const VALORES_POR_PEDACO = 10_000;

/** The values `x` holds: 1 for a plain value, its members' values for a list or an object. */
export function valoresDe(x: unknown): number {
  if (x === null || typeof x !== "object") return 1;
  let n = 1;
  if (Array.isArray(x)) for (const y of x) n += valoresDe(y);
  else for (const k in x as Record<string, unknown>) n += valoresDe((x as Record<string, unknown>)[k]);
  return n;
}

/** `lista` cut into pieces of at most `limite` values each (an item alone may pass it), in order. */
export function emPedacos<T>(lista: readonly T[], limite = VALORES_POR_PEDACO): T[][] {
  const pedacos: T[][] = [];
  let atual: T[] = [];
  let valores = 0;
  for (const x of lista) {
    const v = valoresDe(x);
    if (atual.length && valores + v > limite) {
      pedacos.push(atual);
      atual = [];
      valores = 0;
    }
    atual.push(x);
    valores += v;
  }
  if (atual.length) pedacos.push(atual);
  return pedacos;
}

/** A call asked of the worker; `id` names it in the messages that answer it (the worker may have several at once). */
export type Pedido = { id: number; credencial: Credencial; metodo: string; params: unknown };
/**
 * A piece of the list answered, or of its member `campo` when an object is
 * answered; then the end: a list answered (`lista`), or the object without
 * the members sent in pieces; or the error.
 */
export type Mensagem = { pedaco: unknown[]; campo?: string } | { fim: true; lista: boolean; valor?: unknown } | { erro: string };
/** A message of the answer to the call `id`. */
export type Resposta = { id: number; m: Mensagem };

/** Makes the call of `pedido` and tells `enviar` its answer: its lists in pieces then its end, or the error. */
export async function responder(pedido: Pedido, enviar: (m: Mensagem) => void, chamada = chamarCom): Promise<void> {
  try {
    const r = await chamada(pedido.credencial, pedido.metodo, pedido.params);
    const enviarEmPedacos = (lista: unknown[], campo?: string) => {
      for (const pedaco of emPedacos(lista)) enviar({ pedaco, ...(campo === undefined ? {} : { campo }) });
    };
    if (Array.isArray(r)) {
      enviarEmPedacos(r);
      return enviar({ fim: true, lista: true });
    }
    if (r === null || typeof r !== "object") return enviar({ fim: true, lista: false, valor: r });
    const resto: Record<string, unknown> = {};
    for (const [campo, v] of Object.entries(r)) {
      if (Array.isArray(v) && v.length) enviarEmPedacos(v, campo);
      else resto[campo] = v;
    }
    enviar({ fim: true, lista: false, valor: resto });
  } catch (e) {
    enviar({ erro: (e as Error)?.message || String(e) });
  }
}

declare const WorkerGlobalScope: unknown;
if (typeof WorkerGlobalScope !== "undefined") {
  const escopo = self as unknown as { onmessage: (e: MessageEvent<Pedido>) => void; postMessage: (r: Resposta) => void };
  escopo.onmessage = (e) => void responder(e.data, (m) => escopo.postMessage({ id: e.data.id, m }));
}
