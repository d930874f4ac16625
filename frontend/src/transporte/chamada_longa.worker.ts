// The worker of `chamarLonga` (chamada_longa.ts): makes the call the page
// asked for and reads its answer here, then hands a list back a piece at a
// time, each piece a message the page takes in a moment.
import { type Credencial, chamarCom } from "./chamar";

/** At most this many items of a list in one message. */
export const ITENS_POR_PEDACO = 2000;

export type Pedido = { credencial: Credencial; metodo: string; params: unknown };
export type Mensagem = { pedaco: unknown[] } | { fim: true; lista: boolean; valor?: unknown } | { erro: string };

/** Makes the call of `pedido` and tells `enviar` its answer: a list in pieces then its end, another answer whole, or the error. */
export async function responder(pedido: Pedido, enviar: (m: Mensagem) => void, chamada = chamarCom): Promise<void> {
  try {
    const r = await chamada(pedido.credencial, pedido.metodo, pedido.params);
    if (!Array.isArray(r)) return enviar({ fim: true, lista: false, valor: r });
    for (let i = 0; i < r.length; i += ITENS_POR_PEDACO) enviar({ pedaco: r.slice(i, i + ITENS_POR_PEDACO) });
    enviar({ fim: true, lista: true });
  } catch (e) {
    enviar({ erro: (e as Error)?.message || String(e) });
  }
}

declare const WorkerGlobalScope: unknown;
if (typeof WorkerGlobalScope !== "undefined") {
  const escopo = self as unknown as { onmessage: (e: MessageEvent<Pedido>) => void; postMessage: (m: Mensagem) => void };
  escopo.onmessage = (e) => void responder(e.data, (m) => escopo.postMessage(m));
}
