// A long list read page after page and on view from its first page: the
// screen draws the rows come so far and grows as the others come, and whatever
// is of the whole list (a count of the whole shop, a printed sheet of it)
// waits for `toda`.
import { type Signal, signal } from "@preact/signals";
import type { Chamada } from "../chamadas/chamada";
import { lerTodasAsPaginas } from "../chamadas/paginas";

export type ListaEmCurso<T> = {
  /** The rows come so far, in the list's order. */
  linhas: Signal<T[]>;
  /** Every page has come. */
  inteira: Signal<boolean>;
  /** The refusal of a page after the first (the list stays part of the whole). */
  erro: Signal<Error | null>;
  /** Every row, once the last page has come. */
  toda: Promise<T[]>;
  /** Asks no more pages: the screen no longer shows this list. */
  parar: () => void;
};

/** Stops the reading of a list left behind (what waited for the whole of it is told so). */
class ListaParada extends Error {
  constructor() {
    super("A lista mudou antes de chegar toda.");
  }
}

/**
 * Reads every page of a list (as lerTodasAsPaginas) and answers once the first
 * has come; a refusal of the first is the answer's.
 */
export function lerListaEmCurso<T>(pagina: (inicio: number) => Chamada, tamanho: number): Promise<ListaEmCurso<T>> {
  return new Promise((responder, recusar) => {
    let parada = false;
    const lista: ListaEmCurso<T> = {
      linhas: signal<T[]>([]), inteira: signal(false), erro: signal(null), toda: Promise.resolve([]),
      parar: () => void (parada = true),
    };
    lista.toda = lerTodasAsPaginas<T>((inicio) => {
      if (parada) throw new ListaParada();
      return pagina(inicio);
    }, tamanho, (ate) => {
      lista.linhas.value = ate;
      responder(lista);
    }).then((todas) => {
      lista.inteira.value = true;
      return todas;
    });
    lista.toda.catch((e) => {
      recusar(e);
      if (!(e instanceof ListaParada)) lista.erro.value = e instanceof Error ? e : new Error(String(e));
    });
  });
}
