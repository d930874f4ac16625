// Calls of the purchase suggestion screen.
import { cent } from "./centimos";
import type { Chamada } from "./chamada";

export const comprasSugestao = (dias: number, cobertura: number): Chamada => ({ metodo: "compras.sugestao", params: { dias, cobertura } });

/** The supplier order (VNE) of a suggestion group: the cost goes as the price. */
export const encomendaEmitir = (
  entidade_id: number,
  observacoes: string,
  linhas: { artigo_id: number; quantidade: number; preco_unitario: number }[],
): Chamada => ({
  metodo: "documentos.emitir",
  params: {
    tipo: "VNE",
    entidade_id,
    observacoes,
    linhas: linhas.map((l) => ({ artigo_id: l.artigo_id, quantidade: l.quantidade, preco_unitario: cent(l.preco_unitario) })),
  },
});
