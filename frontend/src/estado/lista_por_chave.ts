// A long master-data list on a screen (articles, customers, suppliers), read
// page after page by key and drawn from its first page: the rest comes behind
// it while the screen is on view. Until the last page has come the list is
// part of the whole and says so (`inteira`, and the table's `paginada`): the
// table keeps the list's order, and what is of the whole list (a spreadsheet,
// a print, "select all") waits for it.
import { useEffect, useMemo } from "preact/hooks";
import type { Chamada } from "../chamadas/chamada";
import type { Paginada } from "../ui/tabela";
import { useConsulta } from "./consultas";
import { lerListaEmCurso, type ListaEmCurso } from "./lista_em_curso";

export type ListaPorChave<T> = {
  /** The rows come so far, in the list's order (a new array at each page). */
  linhas: T[];
  /** Some list has come (the one before stays on view while another filter's first page comes). */
  chegou: boolean;
  /** Every page has come. */
  inteira: boolean;
  /** The list on view answers another filter than the one asked: the next one's first page is on its way. */
  anteriores: boolean;
  /** A first page is on its way (another filter's, or the same list read again after a change). */
  aCarregar: boolean;
  /** The refusal of the first page, or of a later one (the list then stays part of the whole). */
  erro: Error | null;
  /** For the table: part of a list whose rest is coming. */
  paginada: Paginada;
};

const nada = () => {};

/**
 * The list of `chave`: `pagina(null)` asks its first page, `pagina(u)` the
 * page after the row `u`; a page of fewer rows than `tamanho(ultima)` asked
 * is the last. Only the rows `guardar` accepts are kept.
 */
export function useListaPorChave<T extends { id: number }>(chave: unknown[], pagina: (ultima: T | null) => Chamada,
  tamanho: (ultima: T | null) => number, guardar: (l: T) => boolean = () => true): ListaPorChave<T> {
  const consulta = useConsulta<ListaEmCurso<T>>(chave,
    () => lerListaEmCurso<T>(pagina, tamanho, guardar, (l) => l.id), { manter: true });
  const lista = consulta.dados;
  // Only the list of the filter asked reads on; one left behind stops.
  const actual = consulta.anteriores ? null : lista;
  useEffect(() => {
    actual?.continuar();
    return () => actual?.parar();
  }, [actual]);
  const lidas = lista?.lidas.value;
  const inteira = lista?.inteira.value ?? false;
  const linhas = useMemo(() => (lista ? lista.linhas.slice() : []), [lista, lidas]);
  return {
    linhas,
    chegou: !!lista,
    inteira,
    anteriores: consulta.anteriores,
    aCarregar: consulta.aCarregar,
    erro: consulta.erro ?? lista?.erro.value ?? null,
    // The whole list's count is not known until it has come: none is given, only that the rest is coming.
    paginada: { quantas: 0, aChegar: !!lista && !inteira && !lista.erro.value, seguinte: nada, todas: nada },
  };
}
