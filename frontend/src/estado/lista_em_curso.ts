// A long list read page after page and on view from its first page: the
// screen draws the rows come so far and grows as the others come, and whatever
// is of the whole list (a count of the whole shop, a printed sheet of it)
// waits for `toda`. Each page is worked on alone as it comes: the rows kept
// and their places grow by that page, never rebuilt over the rows read before;
// and the next page is asked only while the keyboard is quiet.
import { type Signal, signal } from "@preact/signals";
import type { Chamada } from "../chamadas/chamada";
import { lerPaginaAPagina } from "../chamadas/paginas";
import { tecladoSossegado } from "../util/sossego";

export type ListaEmCurso<T> = {
  /** The rows come so far that the list keeps, in the list's order: one array, grown as each page comes. */
  linhas: readonly T[];
  /** Each kept row's place in `linhas`, by its key: grown with it. */
  posicoes: ReadonlyMap<unknown, number>;
  /** How many rows have come, kept or not: a new value at each page (a screen that reads it is drawn again). */
  lidas: Signal<number>;
  /** Every page has come. */
  inteira: Signal<boolean>;
  /** The refusal of a page after the first (the list stays part of the whole). */
  erro: Signal<Error | null>;
  /** Every kept row, once the last page has come. */
  toda: Promise<readonly T[]>;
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
 * has come; a refusal of the first is the answer's. Of each page only the
 * rows `guardar` accepts are kept, placed by `chave`.
 */
export function lerListaEmCurso<T>(pagina: (inicio: number) => Chamada, tamanho: number,
  guardar: (linha: T) => boolean, chave: (linha: T) => unknown): Promise<ListaEmCurso<T>> {
  return new Promise((responder, recusar) => {
    let parada = false;
    const linhas: T[] = [];
    const posicoes = new Map<unknown, number>();
    const lista: ListaEmCurso<T> = {
      linhas, posicoes, lidas: signal(0), inteira: signal(false), erro: signal(null), toda: Promise.resolve([]),
      parar: () => void (parada = true),
    };
    lista.toda = lerPaginaAPagina<T>(async (inicio) => {
      // The pages after the first give way to the keyboard: a count typed or scanned is not cut by one coming.
      if (inicio > 0) await tecladoSossegado();
      if (parada) throw new ListaParada();
      return pagina(inicio);
    }, tamanho, (lidas, nova) => {
      for (const l of nova) {
        if (!guardar(l)) continue;
        posicoes.set(chave(l), linhas.length);
        linhas.push(l);
      }
      lista.lidas.value = lidas;
      responder(lista);
    }).then(() => {
      lista.inteira.value = true;
      return linhas;
    });
    lista.toda.catch((e) => {
      recusar(e);
      if (!(e instanceof ListaParada)) lista.erro.value = e instanceof Error ? e : new Error(String(e));
    });
  });
}
