// The worker of `chamarLonga` (chamada_longa.ts): makes the call the page
// asked for and reads its answer here, then hands its lists back a piece at a
// time, each piece a message the page takes in a moment: a list answered, or
// the long lists of an object answered (a suggestion's lines, a school's
// classes of debtors).
import { type Credencial, chamarCom } from "./chamar";

/** At most this many items of a list in one message. */
export const ITENS_POR_PEDACO = 2000;

export type Pedido = { credencial: Credencial; metodo: string; params: unknown };
/**
 * A piece of the list answered, or of its member `campo` when an object is
 * answered; then the end: a list answered (`lista`), or the object without
 * the members sent in pieces; or the error.
 */
export type Mensagem = { pedaco: unknown[]; campo?: string } | { fim: true; lista: boolean; valor?: unknown } | { erro: string };

/** Makes the call of `pedido` and tells `enviar` its answer: its lists in pieces then its end, or the error. */
export async function responder(pedido: Pedido, enviar: (m: Mensagem) => void, chamada = chamarCom): Promise<void> {
  try {
    const r = await chamada(pedido.credencial, pedido.metodo, pedido.params);
    const emPedacos = (lista: unknown[], campo?: string) => {
      for (let i = 0; i < lista.length; i += ITENS_POR_PEDACO) enviar({ pedaco: lista.slice(i, i + ITENS_POR_PEDACO), ...(campo === undefined ? {} : { campo }) });
    };
    if (Array.isArray(r)) {
      emPedacos(r);
      return enviar({ fim: true, lista: true });
    }
    if (r === null || typeof r !== "object") return enviar({ fim: true, lista: false, valor: r });
    const resto: Record<string, unknown> = {};
    for (const [campo, v] of Object.entries(r)) {
      if (Array.isArray(v) && v.length) emPedacos(v, campo);
      else resto[campo] = v;
    }
    enviar({ fim: true, lista: false, valor: resto });
  } catch (e) {
    enviar({ erro: (e as Error)?.message || String(e) });
  }
}

declare const WorkerGlobalScope: unknown;
if (typeof WorkerGlobalScope !== "undefined") {
  const escopo = self as unknown as { onmessage: (e: MessageEvent<Pedido>) => void; postMessage: (m: Mensagem) => void };
  escopo.onmessage = (e) => void responder(e.data, (m) => escopo.postMessage(m));
}
