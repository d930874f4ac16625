// A long list read page after page and on view from its first page: the
// screen draws the rows come so far and grows as the others come, and whatever
// is of the whole list (a count of the whole shop, a printed sheet of it)
// waits for `toda`. Each page is asked by key, after the last row of the one
// before, so a page costs the server the same wherever it starts and a row
// added or changed meanwhile neither repeats nor hides another; each is read
// off the page's thread (enviarLonga) and worked on alone as it comes: the rows
// kept and their places grow by that page, never rebuilt over the rows read
// before; and the next page is asked only while the keyboard is quiet.
// `ListaGuardada` keeps one such list between a screen's visits.
import { type Signal, signal } from "@preact/signals";
import { type Chamada, enviarLonga } from "../chamadas/chamada";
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
  /** Asks the pages after the last one come, once stopped before the end. */
  continuar: () => void;
};

/** Stops the reading of a list left behind (what waited for the whole of it is told so). */
class ListaParada extends Error {
  constructor() {
    super("A lista mudou antes de chegar toda.");
  }
}

/**
 * Reads every page of a list and answers once the first has come; a refusal of
 * the first is the answer's. `pagina(null)` asks the first page, `pagina(u)`
 * the page after the row `u`; a page of fewer than `tamanho` rows (or
 * `tamanho(u)`, the rows that page asks) is the last.
 * Of each page only the rows `guardar` accepts are kept, as `manter` makes
 * them (what the screen uses of a row: a list kept between visits is kept all
 * day, and each field more of a hundred thousand rows is memory the page's
 * collector walks again and again), placed by `chave`; a row that comes again
 * (changed meanwhile, it moved on past the key) takes the place of the one kept.
 */
export function lerListaEmCurso<T, R = T>(pagina: (ultima: R | null) => Chamada, tamanho: number | ((ultima: R | null) => number),
  guardar: (linha: R) => boolean, chave: (linha: T) => unknown,
  manter: (linha: R) => T = (l) => l as unknown as T): Promise<ListaEmCurso<T>> {
  return new Promise((responder, recusar) => {
    let parada = false;
    let correndo = false;
    let ultima: R | null = null;
    let acabar!: (linhas: readonly T[]) => void;
    let falhar!: (e: unknown) => void;
    const linhas: T[] = [];
    const posicoes = new Map<unknown, number>();
    const lista: ListaEmCurso<T> = {
      linhas, posicoes, lidas: signal(0), inteira: signal(false), erro: signal(null),
      toda: new Promise((ok, nao) => { acabar = ok; falhar = nao; }),
      parar: () => void (parada = true),
      continuar: () => {
        if (lista.inteira.value || lista.erro.value) return;
        parada = false;
        if (!correndo) void ler();
      },
    };
    lista.toda.catch(() => {});
    const ler = async () => {
      correndo = true;
      try {
        for (;;) {
          // The pages after the first give way to the keyboard: a count typed or scanned is not cut by one coming.
          if (ultima !== null) await tecladoSossegado();
          if (parada) return;
          const pedidas = typeof tamanho === "number" ? tamanho : tamanho(ultima);
          const nova = (await enviarLonga<R[]>(pagina(ultima))) ?? [];
          for (const r of nova) {
            if (!guardar(r)) continue;
            const l = manter(r);
            const k = chave(l);
            const antes = posicoes.get(k);
            if (antes !== undefined) linhas[antes] = l;
            else {
              posicoes.set(k, linhas.length);
              linhas.push(l);
            }
          }
          lista.lidas.value += nova.length;
          responder(lista);
          if (nova.length < pedidas) {
            lista.inteira.value = true;
            return acabar(linhas);
          }
          ultima = nova[nova.length - 1];
        }
      } catch (e) {
        recusar(e);
        lista.erro.value = e instanceof Error ? e : new Error(String(e));
        falhar(e);
      } finally {
        correndo = false;
      }
    };
    void ler();
  });
}

/**
 * The one list a screen keeps between its visits, the last filter's: another
 * filter's list replaces it (kept rows are never piled up across filters or
 * visits). `usar` gives it on a visit: kept whole, it is on view at once and
 * read again behind it, the fresh one taking its place once whole; left
 * before its end, its reading carries on after its last row. `atual` is the
 * list on view.
 */
export class ListaGuardada<T> {
  readonly atual = signal<ListaEmCurso<T> | null>(null);
  private chave: string | null = null;
  /** The read under way that will take the kept one's place, and how to stop it. */
  private seguinte: { chave: string; parar: () => void } | null = null;

  /** The list of `chave` on a visit of the screen (`ler` reads it anew); gives how to leave it. */
  usar(chave: string, ler: () => Promise<ListaEmCurso<T>>): () => void {
    const kept = this.atual.value;
    if (kept && this.chave === chave && !kept.erro.value) {
      if (kept.inteira.value) this.substituir(chave, ler, true);
      else kept.continuar();
    } else this.substituir(chave, ler, false);
    return () => {
      this.atual.value?.parar();
      this.seguinte?.parar();
      this.seguinte = null;
    };
  }

  /** Reads the list of `chave` anew; it takes the place of the one on view once its first page has come. */
  reler(chave: string, ler: () => Promise<ListaEmCurso<T>>): void {
    this.substituir(chave, ler, false);
  }

  /** Forgets the list kept (the session ended). */
  esquecer(): void {
    this.seguinte?.parar();
    this.seguinte = null;
    this.atual.value?.parar();
    this.atual.value = null;
    this.chave = null;
  }

  private substituir(chave: string, ler: () => Promise<ListaEmCurso<T>>, inteira: boolean): void {
    this.seguinte?.parar();
    let parado = false;
    let nova: ListaEmCurso<T> | null = null;
    const seguinte = { chave, parar: () => { parado = true; nova?.parar(); } };
    this.seguinte = seguinte;
    const trocar = () => {
      if (parado || this.seguinte !== seguinte) return;
      this.seguinte = null;
      this.atual.value?.parar();
      this.chave = chave;
      this.atual.value = nova;
    };
    ler().then((l) => {
      nova = l;
      if (parado) return l.parar();
      // A fresh read of a list kept whole takes its place once whole too, so that
      // whatever is of the whole list never waits for it.
      if (inteira) l.toda.then(trocar, () => {});
      else trocar();
    }, (e) => {
      if (parado || this.seguinte !== seguinte) return;
      this.seguinte = null;
      // A fresh read refused keeps the list kept whole on view.
      if (inteira) return;
      this.chave = null;
      this.atual.value = null;
      this.erroDaPrimeira.value = e instanceof Error ? e : new Error(String(e));
    });
    if (!inteira) this.erroDaPrimeira.value = null;
  }

  /** The refusal of the first page of the last read asked. */
  readonly erroDaPrimeira = signal<Error | null>(null);
}
