// The documents list a page at a time: the first page comes with the count
// and the totals of the whole filter, the next ones as the table reaches the
// end of the rows come.
import { documentosApos, documentosPrimeiraPagina, type FiltroDocumentos } from "../../chamadas/documentos";
import { PAGINA_DOCUMENTOS } from "../../chamadas/paginas";
import { type ListaPaginada, useListaPaginada } from "../../estado/paginadas";

/** The first page's answer: its rows, the whole filter's count and its totals per type, class and state. */
export type PrimeiraPagina = { linhas: any[]; quantos: number; totais: any[] };

export type ListaDocumentos = ListaPaginada<FiltroDocumentos, PrimeiraPagina>;

export const useDocumentosPaginados = (filtro: FiltroDocumentos): ListaDocumentos =>
  useListaPaginada(["documentos"], filtro, documentosPrimeiraPagina, documentosApos, PAGINA_DOCUMENTOS);
