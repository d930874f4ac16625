// A list the server gives a page at a time: the first page comes with the
// count (and whatever totals the list has) of the whole filter, the next ones
// as the table reaches the end of the rows come. While another filter's first
// page comes, the list shown stays the one before.
import { useRef, useState } from "preact/hooks";
import { type Chamada, enviar, enviarLonga } from "../chamadas/chamada";
import { PAGINA_CRESCIDA, RESTO_POR_CHAMADA } from "../chamadas/paginas";
import type { Paginada } from "../ui/tabela";
import { toastErro } from "../ui/toasts";
import { useConsulta } from "./consultas";

/** The first page's answer: its rows and the whole filter's count, with the list's own totals beside them. */
export type PrimeiraPagina = { linhas: any[]; quantos: number };

export type ListaPaginada<F, P extends PrimeiraPagina> = {
  /** The filter the list shown answers (the one before while the next comes). */
  filtro: F | null;
  /** The first page's answer; null until one has come. */
  pagina: P | null;
  /** The rows come so far, in the list's order. */
  linhas: P["linhas"];
  /** The first page's refusal, if any. */
  erro: Error | null;
  paginada: Paginada;
};

/**
 * The rows the next page asks, `aqui` rows come of a list whose first page was
 * `tamanho`: as many as have come, from `tamanho` up to PAGINA_CRESCIDA. Each
 * page that comes puts the whole list in a new array: pages of one size, a
 * deep scroll copied the list once a page, and the garbage of those copies (a
 * year's 60,000 documents in pages of 200) made the page's collector stop the
 * scroll a quarter of a second at a time on a slow till.
 */
export const tamanhoSeguinte = (tamanho: number, aqui: number): number => Math.max(tamanho, Math.min(aqui, PAGINA_CRESCIDA));

/**
 * The list of `filtro` (cached under `chave`): `primeira` asks its first
 * `tamanho` rows with the count and totals, `apos` the `limite` rows after
 * the row `ultima` (the last come) in the list's order (-1: all of them).
 */
export function useListaPaginada<F, P extends PrimeiraPagina>(
  chave: unknown[],
  filtro: F,
  primeira: (f: F, limite: number) => Chamada,
  apos: (f: F, ultima: any, limite: number) => Chamada,
  tamanho: number,
): ListaPaginada<F, P> {
  // The answer with the filter it answers: the one kept on view while the next filter's comes.
  const consulta = useConsulta([...chave, filtro], async () => ({ filtro, pagina: await enviar<P>(primeira(filtro, tamanho)) }),
    { manter: true });
  const base = consulta.dados ?? null;
  // The rows come so far past the first page, with the first page's (of the first page they follow: another first page starts again).
  const [resto, setResto] = useState<{ de: P | null; linhas: any[] }>({ de: null, linhas: [] });
  const aPedir = useRef<P | null>(null);
  // The first page of the list shown: the rest of another one is no longer asked nor kept.
  const mostrada = useRef<P | null>(null);
  mostrada.current = base?.pagina ?? null;
  const linhas: any[] = !base ? [] : resto.de === base.pagina ? resto.linhas : base.pagina.linhas;

  // The rows after the last one come: `limite` of them, or all (-1), these
  // RESTO_POR_CHAMADA at a time while more are left than that. One call at a time.
  const pedir = async (limite: number) => {
    if (!base || aPedir.current === base.pagina || !linhas.length || linhas.length >= base.pagina.quantos) return;
    const { filtro, pagina: de } = base;
    aPedir.current = de;
    let ultima = linhas[linhas.length - 1];
    let faltam = de.quantos - linhas.length;
    try {
      for (;;) {
        const parte = limite < 0 && faltam > RESTO_POR_CHAMADA ? RESTO_POR_CHAMADA : limite;
        // Read in a worker (the one kept for the list's pages), not on the page: a page at a time as the view
        // reaches the end, the rest of the list when the whole is wanted.
        const novas: any[] = (await enviarLonga<any[]>(apos(filtro, ultima, parte))) ?? [];
        if (mostrada.current !== de) return;
        setResto((r) => ({ de, linhas: (r.de === de ? r.linhas : de.linhas).concat(novas) }));
        faltam -= novas.length;
        if (parte === limite || novas.length < parte) return;
        ultima = novas[novas.length - 1];
      }
    } catch (e) {
      toastErro(e);
    } finally {
      if (aPedir.current === de) aPedir.current = null;
    }
  };
  return {
    filtro: base?.filtro ?? null,
    pagina: base?.pagina ?? null,
    linhas,
    erro: consulta.erro,
    paginada: { quantas: base?.pagina.quantos ?? 0, seguinte: () => void pedir(tamanhoSeguinte(tamanho, linhas.length)), todas: () => void pedir(-1) },
  };
}
