// The new-document form as data: what a type shows, a fresh line from an
// article, and the issue request built from the form.
import type { Emitir, Transporte } from "../../chamadas/documentos";
import { arred } from "../../pos/venda";
import { centimos, diaDaValidade, valorSimples } from "../../util/formatos";
import { type Modo, precoBase, type Retencao, totaisDocumento } from "./linhas";

export type TipoDoc = {
  codigo: string; descricao: string; grupo?: string; classe?: string; stock?: number; credito?: number; conta_corrente?: number;
  assinado?: number; pago_no_acto?: number; externo?: number; validade_dias?: number; repetir_linhas?: number;
};

export type Flags = {
  ecra: "venda" | "compra" | "stock";
  inventario: boolean;
  transporte: boolean;
  credito: boolean;
  motivo: boolean;
  prazo: boolean;
  validade: boolean;
  comIva: boolean;
  pagoNoActo: boolean;
  externo: boolean;
  somarRepetidos: boolean;
};

export function flagsDoTipo(t: TipoDoc, precosComIva: boolean): Flags {
  const ecra = t.grupo === "STOCK" ? "stock" : t.grupo === "COMPRAS" ? "compra" : "venda";
  const c = t.codigo;
  const credito = Number(t.credito) > 0;
  const inventario = Number(t.stock) === 3;
  return {
    ecra,
    inventario,
    transporte: c === "GT" || c === "VGT",
    credito,
    motivo: credito || c === "ND" || c === "VND",
    prazo: Number(t.conta_corrente) > 0 || ["PP", "OR", "NE", "VNE", "VOR"].includes(c),
    validade: ["PP", "OR", "VOR"].includes(c),
    comIva: precosComIva && t.grupo === "VENDAS" && ecra !== "stock",
    pagoNoActo: Number(t.pago_no_acto) > 0,
    externo: Number(t.externo) > 0,
    somarRepetidos: Number(t.repetir_linhas ?? 1) === 0 && !inventario,
  };
}

export type LinhaForm = {
  key: string;
  artigo_id: number | null;
  referencia: string;
  descricao: string;
  quantidade: number;
  maximo?: number;
  precoTexto: string;
  pvp: number | null;
  desconto: number;
  taxa: number;
  unidade: string;
  existencia: number;
  custo: number;
  controla_lote: boolean;
  lote: string | null;
  validade: string | null;
  /** Credit lines from an origin keep the origin's price. */
  precoFixo?: boolean;
};

let proxima = 0;
export const novaChave = (): string => `l${++proxima}`;

/** A new line from an article: price by level and screen, the kept price with VAT, the discount. */
export function linhaDeArtigo(a: any, o: { flags: Flags; nivel: number; cambio: number; estrangeira: boolean; descontoEntidade: number; quantidade: number; lote?: string | null; validade?: string | null }): LinhaForm {
  const taxa = Number(a.taxa_pct) || 0;
  const nivel = Number(a[`preco${o.nivel}`]) > 0 ? o.nivel : 1;
  const preco = precoBase(a, o.flags.ecra, nivel, o.cambio, o.estrangeira);
  const pvpArtigo = a[`pvp${nivel}`];
  const pvp = o.flags.ecra === "venda" && pvpArtigo != null && arred((Number(pvpArtigo) * 100) / (100 + taxa)) === preco ? Number(pvpArtigo) : null;
  const lote = !!Number(a.controla_lote) && !Number(a.composto);
  return {
    key: novaChave(),
    artigo_id: Number(a.id),
    referencia: a.referencia ?? "",
    descricao: a.descricao ?? "",
    quantidade: o.flags.inventario ? Number(a.stock) || 0 : o.quantidade,
    precoTexto: valorSimples(preco),
    pvp,
    desconto: o.flags.ecra === "venda" ? Math.max(Number(o.descontoEntidade) || 0, Number(a.promo_atual) || 0) : 0,
    taxa,
    unidade: a.unidade ?? "",
    existencia: Number(a.stock) || 0,
    custo: Number(a.custo_medio) || 0,
    controla_lote: lote,
    lote: lote ? (o.lote ?? null) : null,
    validade: lote ? diaDaValidade(o.validade) : null,
  };
}

export type Custo = { tipo: string; descricao: string; valorTexto: string };

export type Form = {
  tipo: string;
  entidade: { id: number; nome?: string; nif?: string } | null;
  armazem_id: number;
  armazem_destino_id: number | null;
  prazo: string;
  data_vencimento: string;
  referencia: string;
  serie: string;
  vendedor_id: number | null;
  endereco_entrega: string;
  doc_externo: string;
  doc_externo_data: string;
  doc_externo_hash: string;
  deducao_tipo: string;
  motivo: string;
  observacoes: string;
  moeda: string;
  cambioTexto: string;
  custos: Custo[];
  origem: { id: number; numero: string } | null;
  global: number;
  retencoes: string[];
  transporte: Transporte;
  modo: string;
  manual: { ligado: boolean; serie: string; numero: string; data: string };
  linhas: LinhaForm[];
};

export const cambioDe = (f: Pick<Form, "cambioTexto">): number => Number(String(f.cambioTexto).replace(",", ".")) || 0;
export const estrangeira = (f: Pick<Form, "moeda">, flags: Flags): boolean => flags.ecra === "compra" && !!f.moeda && f.moeda !== "AOA";

export function modoDe(f: Form, flags: Flags): Modo {
  return { comIva: flags.comIva, semIva: flags.ecra === "stock", cambio: estrangeira(f, flags) ? cambioDe(f) : 1, global: flags.ecra === "stock" ? 0 : f.global };
}

export const totaisDoForm = (f: Form, flags: Flags, retencoes: Retencao[]) =>
  totaisDocumento(
    f.linhas.map((l) => ({ q: l.quantidade, preco: centimos(l.precoTexto), pvp: l.pvp, desconto: l.desconto, taxa: l.taxa })),
    modoDe(f, flags),
    flags.ecra === "stock" ? [] : retencoes.filter((r) => f.retencoes.includes(r.codigo)),
  );

/** Why "Gravar" is off, or null when it can be pressed. */
export function bloqueio(f: Form, flags: Flags): string | null {
  if (!f.linhas.length) return "Sem linhas.";
  if (flags.credito && !f.origem) return "Escolha o documento de origem.";
  if (estrangeira(f, flags) && !(cambioDe(f) > 0)) return "Indique o câmbio do dia";
  if (f.manual.ligado && (!f.manual.serie || !f.manual.numero.trim() || !f.manual.data)) return "Complete os dados do documento manual.";
  return null;
}

const vazio = (t: string): string | undefined => (t.trim() ? t.trim() : undefined);

/** The issue request of the form; `aPagar` is the amount to pay after withholdings. */
export function pedidoEmitir(f: Form, flags: Flags, aPagar: number, pin?: string): Emitir {
  const compra = flags.ecra === "compra";
  const e: Emitir = {
    tipo: f.tipo,
    serie: f.manual.ligado ? f.manual.serie : vazio(f.serie),
    manual: f.manual.ligado ? { numero: f.manual.numero.trim(), data: f.manual.data } : undefined,
    vendedor_id: f.vendedor_id ?? undefined,
    endereco_entrega: vazio(f.endereco_entrega),
    autorizacao_pin: pin,
    entidade_id: flags.ecra === "stock" ? undefined : (f.entidade?.id ?? (compra ? undefined : 1)),
    armazem_id: f.armazem_id,
    armazem_destino_id: f.tipo === "TS" ? (f.armazem_destino_id ?? undefined) : undefined,
    data_vencimento: flags.prazo ? vazio(f.data_vencimento) : undefined,
    prazo: flags.prazo ? vazio(f.prazo) : undefined,
    referencia: f.referencia,
    doc_externo: f.doc_externo,
    motivo: f.motivo,
    observacoes: f.observacoes,
    doc_origem_id: f.origem?.id,
    desconto_global_pct: flags.ecra !== "stock" && f.global > 0 ? f.global : undefined,
    retencoes: flags.ecra !== "stock" && f.retencoes.length ? f.retencoes.map((codigo) => ({ codigo })) : undefined,
    transporte: flags.transporte ? { ...f.transporte, matricula: f.transporte.matricula.toUpperCase() } : undefined,
    linhas: f.linhas.map((l) => ({
      artigo_id: l.artigo_id,
      descricao: l.descricao,
      quantidade: l.quantidade,
      preco_unitario: centimos(l.precoTexto),
      pvp_unitario: flags.comIva && l.pvp != null ? l.pvp : undefined,
      desconto_pct: l.desconto,
      lote: l.controla_lote ? (l.lote?.trim() || null) : undefined,
      validade: l.controla_lote ? (l.validade || undefined) : undefined,
    })),
    pagamentos: flags.pagoNoActo ? [{ modo: f.modo, valor: aPagar }] : undefined,
  };
  if (compra) {
    e.doc_externo_hash = vazio(f.doc_externo_hash.replace(/\s+/g, ""));
    e.doc_externo_data = vazio(f.doc_externo_data);
    e.deducao_tipo = vazio(f.deducao_tipo);
    e.moeda = f.moeda || "AOA";
    if (estrangeira(f, flags)) e.cambio = cambioDe(f);
    const custos = f.custos.map((c) => ({ tipo: c.tipo, descricao: c.descricao, valor: centimos(c.valorTexto) })).filter((c) => c.valor > 0);
    if (custos.length) e.custos = custos;
  }
  return e;
}
