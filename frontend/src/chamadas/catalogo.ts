// Calls of the catalogue screens: articles, photos, stock, batches, the
// inventory document, currencies, promotions and loyalty.
import { cent } from "./centimos";
import { semVazios, type Chamada } from "./chamada";

const c = (metodo: string, params: Record<string, unknown> | null = null): Chamada => ({ metodo, params });

// --- articles

export type FiltroArtigos = { q?: string; familia_id?: number | null; armazem_id?: number | null; inativos?: boolean; limite?: number; inicio?: number };
export const artigosListar = (f: FiltroArtigos): Chamada => c("artigos.listar", semVazios(f));
/**
 * Where a page of a list in the articles' order (description, then id) ended:
 * those values of its last row. The next page starts after them wherever that
 * row is by then (renamed, removed).
 */
export type ChaveArtigo = { descricao: string; id: number };
const chaveArtigo = (l: ChaveArtigo): ChaveArtigo => ({ descricao: l.descricao, id: l.id });
/** The `limite` articles after the row `apos` (the last of the page before) in the list's order. */
export const artigosApos = (f: FiltroArtigos, apos: ChaveArtigo, limite: number): Chamada =>
  c("artigos.listar", semVazios({ ...f, apos: chaveArtigo(apos), limite }));
export const artigosObter = (id: number): Chamada => c("artigos.obter", { id });
export const artigosComponentes = (id: number): Chamada => c("artigos.componentes", { id });
export const artigosEliminar = (id: number): Chamada => c("artigos.eliminar", { id });
/** The article a scanned or typed code reads as, with its stock in `armazem_id` (the station's warehouse when absent). */
export const artigosCodigo = (codigo: string, armazem_id?: number): Chamada =>
  c("artigos.codigo", armazem_id != null ? { codigo, armazem_id } : { codigo });
/** Whether a reference or code is another article's; `id` is the record being edited. */
export const artigosCodigoUsado = (codigo: string, id?: number | null): Chamada =>
  c("artigos.codigoUsado", id != null ? { codigo, id } : { codigo });

export type AccaoLote =
  | { accao: "activar" | "desactivar" }
  | { accao: "familia"; familia_id: number }
  | { accao: "preco"; percentagem: number; arredondar: number }
  | { accao: "tipo_inventario"; tipo_inventario: string };
export const artigosLote = (ids: number[], a: AccaoLote): Chamada => c("artigos.lote", { ids, ...a });

export type Eixo = { nome: string; valores: string[] };
export const artigosVariantes = (artigo_id: number, eixos: Eixo[]): Chamada => c("artigos.variantes", { artigo_id, eixos });

export type CodigoExtra = { codigo: string; descricao?: string | null; quantidade?: number | null };
export type Componente = { componente_id: number; quantidade: number };

/** The record as the dialog holds it; money in cêntimos (preco = without VAT, pvp = with VAT). */
export type FichaArtigo = {
  id?: number | null;
  referencia?: string | null;
  codigo_barras?: string | null;
  descricao: string;
  descricao_curta?: string | null;
  tipo: "P" | "S";
  familia_id?: number | null;
  subfamilia_id?: number | null;
  unidade_id?: number | null;
  taxa_iva_id: number;
  motivo_isencao?: string | null;
  custo: number;
  precos: [number, number, number, number];
  pvps: [number, number, number, number];
  qtd_minima?: number | null;
  qtd_maxima?: number | null;
  controla_stock: boolean;
  permite_negativo: boolean;
  ativo?: boolean | number | null;
  controla_lote: boolean;
  aviso_validade_dias?: number | null;
  composto: boolean;
  promo_desconto?: number | string | null;
  promo_inicio?: string | null;
  promo_fim?: string | null;
  componentes?: Componente[];
  atributos?: Record<string, unknown>;
  tipo_inventario?: string | null;
  /** Undefined while the extra codes were neither read nor edited: then none are sent. */
  codigos?: CodigoExtra[];
  codigo_balanca?: string | null;
};

function descontoPromo(v: FichaArtigo["promo_desconto"]): number {
  const n = Number(typeof v === "string" ? v.replace(",", ".") : v);
  return Number.isFinite(n) ? Math.min(100, Math.max(0, n)) : 0;
}

export function artigosGuardar(f: FichaArtigo): Chamada {
  const kit = f.composto && f.tipo === "P";
  const p: Record<string, unknown> = {
    id: f.id ?? null,
    referencia: f.referencia || null,
    codigo_barras: f.codigo_barras || null,
    descricao: f.descricao,
    descricao_curta: f.descricao_curta || null,
    tipo: f.tipo,
    familia_id: f.familia_id ?? null,
    subfamilia_id: f.subfamilia_id ?? null,
    unidade_id: f.unidade_id ?? null,
    taxa_iva_id: f.taxa_iva_id,
    motivo_isencao: f.motivo_isencao || null,
    custo: cent(f.custo),
    preco1: cent(f.precos[0]),
    preco2: cent(f.precos[1]),
    preco3: cent(f.precos[2]),
    preco4: cent(f.precos[3]),
    pvp1: cent(f.pvps[0]),
    pvp2: cent(f.pvps[1]),
    pvp3: cent(f.pvps[2]),
    pvp4: cent(f.pvps[3]),
    qtd_minima: f.qtd_minima ?? null,
    qtd_maxima: f.qtd_maxima ?? null,
    controla_stock: kit ? false : !!f.controla_stock,
    permite_negativo: !!f.permite_negativo,
    ativo: f.ativo === 0 || f.ativo === false ? false : true,
    controla_lote: kit ? false : !!f.controla_lote,
    aviso_validade_dias: f.aviso_validade_dias ?? 30,
    composto: kit,
    promo_desconto: descontoPromo(f.promo_desconto),
    promo_inicio: f.promo_inicio || null,
    promo_fim: f.promo_fim || null,
    componentes: kit ? (f.componentes ?? []).map((x) => ({ componente_id: x.componente_id, quantidade: x.quantidade })) : null,
    atributos: f.atributos ?? {},
    tipo_inventario: f.tipo_inventario || "M",
    codigo_balanca: f.codigo_balanca ?? "",
  };
  if (f.codigos !== undefined)
    p.codigos = f.codigos
      .filter((x) => x.codigo.trim() !== "")
      .map((x) => ({ codigo: x.codigo.trim(), descricao: x.descricao || null, quantidade: x.quantidade || 1 }));
  return c("artigos.guardar", p);
}

// --- photos

export const fotosObter = (artigo_id: number): Chamada => c("fotos.obter", { artigo_id });
export const fotosApagar = (artigo_id: number): Chamada => c("fotos.apagar", { artigo_id });
export const fotosGuardar = (artigo_id: number, miniatura: string, imagem: string): Chamada =>
  c("fotos.guardar", { artigo_id, miniatura, imagem });

// --- stock, batches, inventory

/** The filter of the stock map. */
export type FiltroStock = { armazem_id: number; q: string; abaixo_minimo: boolean };
/** The first `limite` rows of the stock map with the count, the stock's value and the rows reserved or on order of the whole filter. */
export const stockPrimeiraPagina = (f: FiltroStock, limite: number): Chamada => c("stock.listar", { ...f, limite, resumo: true });
/** The `limite` rows after the row `apos` (the last of the page before) in the map's order (-1: all of them). */
export const stockApos = (f: FiltroStock, apos: ChaveArtigo, limite: number): Chamada =>
  c("stock.listar", { ...f, apos: chaveArtigo(apos), limite });
export const stockMovimentos = (artigo_id: number, armazem_id?: number | null): Chamada =>
  c("stock.movimentos", { artigo_id, armazem_id: armazem_id ?? null });
export const lotesListar = (armazem_id: number | null, com_stock: boolean): Chamada => c("lotes.listar", { armazem_id, com_stock });
export const stockRecalcular = (aplicar: boolean): Chamada => c("stock.recalcular", { aplicar });

/** The inventory document (IN) of a count. */
export const inventarioEmitir = (
  armazem_id: number,
  observacoes: string,
  linhas: { artigo_id: number; quantidade: number }[],
): Chamada => c("documentos.emitir", { tipo: "IN", armazem_id, observacoes, linhas });

// --- currencies

export type MoedaGravar = { codigo: string; descricao: string; simbolo: string; cambio: number; ativo: boolean; pos: boolean };
export const moedasListar = (): Chamada => c("moedas.listar");
export const moedasGuardar = (m: MoedaGravar): Chamada =>
  c("moedas.guardar", { codigo: m.codigo, descricao: m.descricao, simbolo: m.simbolo, cambio: m.cambio, ativo: m.ativo, pos: m.pos });

// --- promotions and coupons

export const promocoesListar = (): Chamada => c("promocoes.listar");

export type TipoRegra = "LEVE_PAGUE" | "QUANTIDADE" | "HORARIO";

/** What a rule gives, as stored and listed. */
export type CamposRegra = {
  tipo: TipoRegra;
  leve?: number | null;
  pague?: number | null;
  quantidade_min?: number | null;
  desconto_pct?: number | null;
  hora_inicio?: string | null;
  hora_fim?: string | null;
  dias_semana?: string | null;
};

export type RegraGravar = CamposRegra & {
  id?: number | null;
  descricao: string;
  aplica: "artigo" | "familia" | "todos";
  artigo_id?: number | null;
  familia_id?: number | null;
  data_inicio?: string | null;
  data_fim?: string | null;
  ativo: boolean | number;
};

export const regraGuardar = (r: RegraGravar): Chamada =>
  c("promocoes.regraGuardar", {
    id: r.id ?? null,
    descricao: r.descricao,
    tipo: r.tipo,
    artigo_id: r.aplica === "artigo" ? (r.artigo_id ?? null) : null,
    familia_id: r.aplica === "familia" ? (r.familia_id ?? null) : null,
    leve: r.leve ?? null,
    pague: r.pague ?? null,
    quantidade_min: r.quantidade_min ?? null,
    desconto_pct: r.desconto_pct ?? null,
    hora_inicio: r.hora_inicio || null,
    hora_fim: r.hora_fim || null,
    dias_semana: r.dias_semana || null,
    data_inicio: r.data_inicio || null,
    data_fim: r.data_fim || null,
    ativo: !!r.ativo,
  });

export type CupaoGravar = {
  id?: number | null;
  codigo: string;
  descricao?: string | null;
  tipo: "PCT" | "VALOR";
  /** Percentage for PCT, cêntimos for VALOR. */
  valor: number;
  valor_minimo: number;
  utilizacoes_max?: number | null;
  data_inicio?: string | null;
  data_fim?: string | null;
  ativo: boolean | number;
};

export const cupaoGuardar = (k: CupaoGravar): Chamada =>
  c("promocoes.cupaoGuardar", {
    id: k.id ?? null,
    codigo: k.codigo.trim().toUpperCase(),
    descricao: k.descricao || null,
    tipo: k.tipo,
    valor: k.tipo === "VALOR" ? cent(k.valor) : k.valor,
    valor_minimo: cent(k.valor_minimo),
    data_inicio: k.data_inicio || null,
    data_fim: k.data_fim || null,
    utilizacoes_max: k.utilizacoes_max ?? null,
    ativo: !!k.ativo,
  });

// --- loyalty

export type RegrasFidelizacao = { ativa: boolean; compra_por_ponto: number; valor_ponto: number; minimo_resgate: number };
export const fidelizacaoConfig = (): Chamada => c("fidelizacao.config");
export const fidelizacaoConfigGuardar = (r: RegrasFidelizacao): Chamada =>
  c("fidelizacao.configGuardar", {
    ativa: r.ativa,
    compra_por_ponto: cent(r.compra_por_ponto),
    valor_ponto: cent(r.valor_ponto),
    minimo_resgate: Number.isFinite(r.minimo_resgate) ? Math.trunc(r.minimo_resgate) : 0,
  });
export const fidelizacaoClientes = (q: string): Chamada => c("fidelizacao.clientes", { q });
export const fidelizacaoMovimentos = (entidade_id: number): Chamada => c("fidelizacao.movimentos", { entidade_id });
export const fidelizacaoAjustar = (entidade_id: number, pontos: number, motivo: string): Chamada =>
  c("fidelizacao.ajustar", { entidade_id, pontos: Math.trunc(pontos), motivo: motivo.trim() });
