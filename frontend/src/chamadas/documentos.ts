// Calls of the document forms: issue, cancel, receipts and the lookups they read.
import { cent } from "./centimos";
import { type Chamada, semVazios } from "./chamada";

export type LinhaEmitir = {
  artigo_id?: number | null;
  descricao?: string;
  quantidade: number;
  preco_unitario?: number;
  pvp_unitario?: number;
  desconto_pct?: number;
  lote?: string | null;
  validade?: string;
};

export type Transporte = {
  carga_local: string; carga_data: string; descarga_local: string; descarga_data: string; matricula: string; motorista: string;
};

export type Emitir = {
  tipo: string;
  entidade_id?: number;
  serie?: string;
  manual?: { numero: string; data: string };
  vendedor_id?: number;
  endereco_entrega?: string;
  autorizacao_pin?: string;
  armazem_id?: number;
  armazem_destino_id?: number;
  data_vencimento?: string;
  prazo?: string;
  referencia?: string;
  doc_externo?: string;
  motivo?: string;
  observacoes?: string;
  doc_externo_hash?: string;
  doc_externo_data?: string;
  deducao_tipo?: string;
  moeda?: string;
  cambio?: number;
  custos?: { tipo: string; descricao?: string; valor: number }[];
  doc_origem_id?: number;
  desconto_global_pct?: number;
  retencoes?: { codigo: string; valor?: number }[];
  transporte?: Transporte;
  linhas?: LinhaEmitir[];
  pagamentos?: { modo: string; valor: number }[];
  liquidar?: { documento_id: number; valor: number }[];
  valor?: number;
  /** One key per form: a repeated press answers with the document already issued. */
  idempotencia?: string;
};

const texto = (t?: string | null): string | undefined => (t && t.trim() ? t.trim() : undefined);

export const documentosEmitir = (e: Emitir): Chamada => ({
  metodo: "documentos.emitir",
  params: semVazios({
    ...e,
    referencia: texto(e.referencia),
    doc_externo: texto(e.doc_externo),
    motivo: texto(e.motivo),
    observacoes: texto(e.observacoes),
    endereco_entrega: texto(e.endereco_entrega),
    valor: e.valor === undefined ? undefined : cent(e.valor),
    linhas: e.linhas?.map((l) => semVazios({
      ...l,
      preco_unitario: l.preco_unitario === undefined ? undefined : cent(l.preco_unitario),
      pvp_unitario: l.pvp_unitario === undefined ? undefined : cent(l.pvp_unitario),
    })),
    pagamentos: e.pagamentos?.map((p) => ({ modo: p.modo, valor: cent(p.valor) })),
    liquidar: e.liquidar?.map((l) => ({ documento_id: l.documento_id, valor: cent(l.valor) })),
    retencoes: e.retencoes?.map((r) => semVazios({ codigo: r.codigo, valor: r.valor === undefined ? undefined : cent(r.valor) })),
    custos: e.custos?.map((c) => semVazios({ tipo: c.tipo, descricao: texto(c.descricao), valor: cent(c.valor) })),
  }),
});

export const documentosAnular = (id: number, motivo: string): Chamada => ({ metodo: "documentos.anular", params: { id, motivo: motivo.trim() } });
export const documentosObter = (id: number): Chamada => ({ metodo: "documentos.obter", params: { id } });
/** The document a till's sale key has issued: { id, numero_doc, total }, or null. */
export const documentosPorChave = (chave: string): Chamada => ({ metodo: "documentos.porChave", params: { chave } });
export const documentosCreditavel = (id: number): Chamada => ({ metodo: "documentos.creditavel", params: { id } });
export const documentosAuxiliares = (): Chamada => ({ metodo: "documentos.auxiliares", params: {} });
export const documentosListar = (f: { tipo?: string; grupo?: string; entidade_id?: number; estado?: string; q?: string; limite?: number }): Chamada => ({
  metodo: "documentos.listar",
  params: semVazios({ ...f, q: texto(f.q) }),
});

/** The filter of the documents list: null or empty filters nothing. */
export type FiltroDocumentos = { tipo: string | null; de: string; ate: string; q: string; grupo: string | null };
/** The first `limite` documents with the count and the totals (per type, class and state) of the whole filter. */
export const documentosPrimeiraPagina = (f: FiltroDocumentos, limite: number): Chamada => ({
  metodo: "documentos.listar",
  params: { ...f, limite, resumo: true },
});
/** Where a page of the documents list ended: the time and id of its last row (the list's order). */
export type ChaveDocumento = { data_hora: string; id: number };
/** The `limite` documents after the row `apos` (the last of the page before) in the list's order (-1: all of them). */
export const documentosApos = (f: FiltroDocumentos, apos: ChaveDocumento, limite: number): Chamada => ({
  metodo: "documentos.listar",
  params: { ...f, apos: { data_hora: apos.data_hora, id: apos.id }, limite },
});

export const contasPendentes = (tipo: "C" | "F", entidade_id: number): Chamada => ({ metodo: "contas.pendentes", params: { tipo, entidade_id } });
export const contasCreditos = (entidade_id: number, grupo: "VENDAS" | "COMPRAS"): Chamada => ({ metodo: "contas.creditos", params: { entidade_id, grupo } });
export const entidadesObter = (id: number): Chamada => ({ metodo: "entidades.obter", params: { id } });
export const artigosPorIds = (ids: number[]): Chamada => ({ metodo: "artigos.porIds", params: { ids } });
export const seriesListar = (tipo?: string): Chamada => ({ metodo: "series.listar", params: semVazios({ tipo }) });
export const oficinaOrdem = (id: number): Chamada => ({ metodo: "oficina.ordem", params: { id } });
export const oficinaAssociar = (ordem_id: number, documento_id: number): Chamada => ({ metodo: "oficina.associar", params: { ordem_id, documento_id } });
export const entidadesEnderecos = (id: number): Chamada => ({ metodo: "entidades.enderecos", params: { id } });
export const rhVendedores = (): Chamada => ({ metodo: "rh.vendedores", params: {} });

export type SerieGravar = {
  id?: number; tipo_codigo: string; serie: string; descricao?: string; data_inicio?: string; data_fim?: string;
  padrao: boolean; manual: boolean; posto_id?: number; ativa: boolean;
};
export const seriesGuardar = (s: SerieGravar): Chamada => ({
  metodo: "series.guardar",
  params: semVazios({ ...s, descricao: texto(s.descricao), data_inicio: s.data_inicio || undefined, data_fim: s.data_fim || undefined }),
});
export const seriesEstado = (id: number, m: { ativa?: boolean; padrao?: boolean }): Chamada => ({ metodo: "series.estado", params: semVazios({ id, ...m }) });
export const seriesEliminar = (id: number): Chamada => ({ metodo: "series.eliminar", params: { id } });

export const parametrosObter = (): Chamada => ({ metodo: "parametros.obter", params: {} });
export type TipoGravar = {
  codigo: string; descricao: string; vias: number; validade_dias: number; repetir_linhas: boolean; prefixo_extenso?: string; texto_rodape?: string; formato: string;
};
export const parametrosTipoGuardar = (t: TipoGravar): Chamada => ({
  metodo: "parametros.tipoGuardar",
  params: semVazios({ ...t, prefixo_extenso: texto(t.prefixo_extenso), texto_rodape: texto(t.texto_rodape) }),
});
export const parametrosModoGuardar = (codigo: string, conta_id: number, ativo: boolean): Chamada => ({ metodo: "parametros.modoGuardar", params: { codigo, conta_id, ativo } });
export type OpcoesDocumento = { mostrar_bancos: boolean; valor_extenso: boolean; assinaturas: boolean; mostrar_operador: boolean; precos_com_iva: boolean };
export const parametrosOpcoesGuardar = (o: OpcoesDocumento): Chamada => ({ metodo: "parametros.opcoesGuardar", params: { ...o } });
