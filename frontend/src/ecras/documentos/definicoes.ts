// The series and document-type editors as data: a new series, the manual
// tick, and the requests they send.
import type { SerieGravar, TipoGravar } from "../../chamadas/documentos";

export type SerieForm = {
  id?: number; tipo_codigo: string; serie: string; descricao: string; data_inicio: string; data_fim: string;
  padrao: number; manual: number; ativa: number; posto_id: number | null; ultimo_numero?: number;
};

/** A new series starts on the filter's type (FT when there is none), as the default. */
export const novaSerie = (filtro: string): SerieForm => ({
  tipo_codigo: filtro || "FT", serie: "", descricao: "", data_inicio: "", data_fim: "", padrao: 1, manual: 0, ativa: 1, posto_id: null,
});

/** A manual series is never the default: ticking manual unticks it; unticking manual leaves it off. */
export const marcarManual = (f: SerieForm, manual: boolean): SerieForm => (manual ? { ...f, manual: 1, padrao: 0 } : { ...f, manual: 0 });

export const pedidoSerie = (f: SerieForm): SerieGravar => ({
  id: f.id, tipo_codigo: f.tipo_codigo, serie: f.serie ?? "", descricao: f.descricao, data_inicio: f.data_inicio, data_fim: f.data_fim,
  padrao: !!Number(f.padrao), manual: !!Number(f.manual), posto_id: f.posto_id ?? undefined, ativa: Number(f.ativa) !== 0,
});

export type TipoForm = {
  codigo: string; descricao: string; vias: string; validade_dias: string; repetir_linhas: boolean; prefixo_extenso: string; texto_rodape: string; formato: string;
};

/** Cleared copies send 1 and a cleared validity 0. */
export const pedidoTipo = (f: TipoForm): TipoGravar => ({
  codigo: f.codigo, descricao: f.descricao, vias: Number(f.vias) || 1, validade_dias: Number(f.validade_dias) || 0,
  repetir_linhas: f.repetir_linhas, prefixo_extenso: f.prefixo_extenso, texto_rodape: f.texto_rodape, formato: f.formato,
});

export const GRUPOS_ROTULO: Record<string, string> = { VENDAS: "Vendas", COMPRAS: "Compras", STOCK: "Stock" };
export const STOCK_ROTULO: Record<string, string> = { "-1": "Saída", "0": "—", "1": "Entrada", "2": "Transferência", "3": "Inventário" };
export const contaCorrente = (n: number): string => (n > 0 ? "Débito" : n < 0 ? "Crédito" : "—");
