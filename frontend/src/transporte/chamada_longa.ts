// A call that only reads and whose answer is long (a year's sales by article:
// tens of megabytes of JSON). In a browser a worker makes it and reads the
// answer, and a list (or an object's long lists) comes back a piece at a
// time, so the page never stops for the whole answer. Inside the desktop
// window (whose bridge only the page reaches), where there are no workers,
// and whenever the worker fails, it is the page's own `chamar`, which says
// the error and forgets what a failed call forgets (asking again is harmless:
// the call only reads).
import { chamar, credencial } from "./chamar";
import type { Mensagem, Pedido } from "./chamada_longa.worker";

export async function chamarLonga<T = any>(metodo: string, params?: unknown): Promise<T> {
  const c = credencial();
  if (!c || typeof Worker === "undefined") return chamar<T>(metodo, params);
  try {
    return await numWorker<T>({ credencial: c, metodo, params: params ?? null });
  } catch {
    return chamar<T>(metodo, params);
  }
}

function numWorker<T>(pedido: Pedido): Promise<T> {
  return new Promise((ok, falha) => {
    const w = new Worker(new URL("./chamada_longa.worker.ts", import.meta.url), { type: "module" });
    // The list answered, and the lists of an object's members, as their pieces come.
    const lista: unknown[] = [];
    const campos = new Map<string, unknown[]>();
    w.onmessage = (e: MessageEvent<Mensagem>) => {
      const m = e.data;
      if ("pedaco" in m) {
        let onde = lista;
        if (m.campo !== undefined) {
          onde = campos.get(m.campo) ?? [];
          campos.set(m.campo, onde);
        }
        for (const x of m.pedaco) onde.push(x);
        return;
      }
      w.terminate();
      if ("erro" in m) falha(new Error(m.erro));
      else if (m.lista) ok(lista as T);
      else if (m.valor === null || typeof m.valor !== "object") ok(m.valor as T);
      else ok({ ...m.valor, ...Object.fromEntries(campos) } as T);
    };
    w.onerror = (e) => {
      w.terminate();
      falha(new Error(e.message));
    };
    w.postMessage(pedido);
  });
}
