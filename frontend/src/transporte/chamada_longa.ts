// A call that only reads and whose answer is long (a year's sales by article:
// tens of megabytes of JSON), or one of many pages of a long list. In a
// browser a worker makes it and reads the answer, and a list (or an object's
// long lists) comes back a piece at a time, so the page never stops for the
// whole answer. The worker stays a while after its last answer, for the next
// page of a list read a page at a time. Inside the desktop window (whose
// bridge only the page reaches), where there are no workers, and whenever the
// worker fails, it is the page's own `chamar`, which says the error and
// forgets what a failed call forgets (asking again is harmless: the call only
// reads).
import { chamar, credencial } from "./chamar";
import type { Mensagem, Pedido, Resposta } from "./chamada_longa.worker";

/** How long the worker is kept after its last answer (a list's next page comes to the same one). */
export const WORKER_OCIOSO_MS = 10_000;

export async function chamarLonga<T = any>(metodo: string, params?: unknown): Promise<T> {
  const c = credencial();
  if (!c || typeof Worker === "undefined") return chamar<T>(metodo, params);
  try {
    return await numWorker<T>({ id: 0, credencial: c, metodo, params: params ?? null });
  } catch {
    return chamar<T>(metodo, params);
  }
}

type Vivo = { w: Worker; ouvintes: Map<number, (m: Mensagem) => void>; largar: ReturnType<typeof setTimeout> | null };
let vivo: Vivo | null = null;
let ultimoId = 0;

// The worker at work or waiting, or a new one; its messages go to the call they answer.
function oWorker(): Vivo {
  if (vivo) {
    if (vivo.largar !== null) clearTimeout(vivo.largar);
    vivo.largar = null;
    return vivo;
  }
  const v: Vivo = { w: new Worker(new URL("./chamada_longa.worker.ts", import.meta.url), { type: "module" }), ouvintes: new Map(), largar: null };
  v.w.onmessage = (e: MessageEvent<Resposta>) => v.ouvintes.get(e.data.id)?.(e.data.m);
  // A worker that fails fails every call it had: each is asked again by the page.
  v.w.onerror = (e) => {
    fechar(v);
    for (const ouvir of [...v.ouvintes.values()]) ouvir({ erro: e.message });
  };
  return (vivo = v);
}

function fechar(v: Vivo): void {
  if (v.largar !== null) clearTimeout(v.largar);
  v.w.terminate();
  if (vivo === v) vivo = null;
}

function numWorker<T>(pedido: Pedido): Promise<T> {
  return new Promise((ok, falha) => {
    const v = oWorker();
    const id = ++ultimoId;
    // The list answered, and the lists of an object's members, as their pieces come.
    const lista: unknown[] = [];
    const campos = new Map<string, unknown[]>();
    v.ouvintes.set(id, (m) => {
      if ("pedaco" in m) {
        let onde = lista;
        if (m.campo !== undefined) {
          onde = campos.get(m.campo) ?? [];
          campos.set(m.campo, onde);
        }
        for (const x of m.pedaco) onde.push(x);
        return;
      }
      v.ouvintes.delete(id);
      if (!v.ouvintes.size && vivo === v) v.largar = setTimeout(() => fechar(v), WORKER_OCIOSO_MS);
      if ("erro" in m) falha(new Error(m.erro));
      else if (m.lista) ok(lista as T);
      else if (m.valor === null || typeof m.valor !== "object") ok(m.valor as T);
      else ok({ ...m.valor, ...Object.fromEntries(campos) } as T);
    });
    v.w.postMessage({ ...pedido, id });
  });
}
