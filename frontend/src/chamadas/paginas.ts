// Lists the server gives a page at a time, read whole, and changes the
// server takes a batch at a time, sent whole: a screen never shows, sums,
// prints, exports or changes a part of a list while presenting it as all of it.
import { type Chamada, enviar } from "./chamada";

/** The rows of a page of `entidades.listar` (the server's cap for one call). */
export const PAGINA_ENTIDADES = 2000;
/** The rows of a page of `documentos.listar` in the documents list (one batch of the table). */
export const PAGINA_DOCUMENTOS = 200;
/** The rows of a page of `stock.listar` in the stock map (one batch of the table). */
export const PAGINA_STOCK = 200;
/**
 * The most rows a later page of a list read a page at a time asks as the view
 * reaches its end (each asks as many as have come, tamanhoSeguinte). The rows a
 * page brings are new objects the page's collector copies as they come (pages
 * of 1,000 documents, half a megabyte, had it stop a slow till 100-170 ms at a
 * time), and where no worker reads the answers (the desktop window) the page
 * reads each in one go.
 */
export const PAGINA_CRESCIDA = 500;
/**
 * The most rows one call brings of the rest of a list read a page at a time,
 * when the whole list is wanted (a column's order, a print): the rest comes in
 * calls one after another, so that no answer takes long to read.
 */
export const RESTO_POR_CHAMADA = 10_000;
/** The rows asked for in each page of `artigos.listar`. */
export const PAGINA_ARTIGOS = 5000;
/**
 * The rows asked in the first page of a long master-data list drawn as it
 * comes (articles, customers, suppliers): they fill the screen many times
 * over and come at once; the rest follows in pages of the list's own size.
 */
export const PRIMEIRA_PAGINA = 500;
/**
 * The rows asked for in each page of `artigos.listar` by the inventory, which
 * stays live while the rest of the list comes: where no worker reads the
 * answers (the desktop window) the page reads each in one go, so a page is
 * kept small enough (some 0.8 MB) for a key typed meanwhile to be handled at once.
 */
export const PAGINA_INVENTARIO = 1000;
/** The most articles `artigos.lote` changes in one call. */
export const LOTE_ARTIGOS = 5000;

/**
 * Every row of a list: the page starting at `pagina(inicio)` asked one after
 * another from position 0 until one comes with fewer than `tamanho` rows
 * (`pagina` may first wait for its moment).
 */
export async function lerTodasAsPaginas<T>(pagina: (inicio: number) => Chamada | Promise<Chamada>, tamanho: number): Promise<T[]> {
  const todas: T[] = [];
  await lerPaginaAPagina<T>(pagina, tamanho, (_, nova) => {
    for (const l of nova) todas.push(l);
  });
  return todas;
}

/**
 * The pages of a list as lerTodasAsPaginas reads them, each handed to `chegou`
 * as it comes with how many rows have come so far, and kept by no one here (a
 * screen keeps of each page what it needs, and draws the first while the others
 * come). Answers how many rows came.
 */
export async function lerPaginaAPagina<T>(pagina: (inicio: number) => Chamada | Promise<Chamada>, tamanho: number,
  chegou: (lidas: number, nova: readonly T[]) => void): Promise<number> {
  let lidas = 0;
  for (;;) {
    const linhas = (await enviar<T[]>(await pagina(lidas))) ?? [];
    lidas += linhas.length;
    chegou(lidas, linhas);
    if (linhas.length < tamanho) return lidas;
  }
}

/**
 * A change of many records sent `tamanho` ids at a time (the server's cap for
 * one call); the records each call says it changed (`alterados`), summed.
 * A refusal stops there: it names how many were changed before it.
 */
export async function alterarEmLotes(ids: number[], tamanho: number, chamada: (ids: number[]) => Chamada): Promise<number> {
  let alterados = 0;
  for (let i = 0; i < ids.length; i += tamanho) {
    try {
      alterados += Number((await enviar<{ alterados?: number }>(chamada(ids.slice(i, i + tamanho))))?.alterados) || 0;
    } catch (e: any) {
      if (!alterados) throw e;
      throw new Error(`${e?.message ?? e} (${alterados} já alterados antes deste erro)`);
    }
  }
  return alterados;
}
