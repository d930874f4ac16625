// The import screen's rules: the import choices, the data-set labels, the
// check values and their difference, and the export tool's three files.
import { dinheiro, numero, quantidade } from "../../util/formatos";

export const OPCOES: [string, string, string][] = [
  ["empresa", "Empresa", "Nome, NIF, morada, bancos, logótipo"],
  ["artigos", "Artigos", "Famílias, unidades, IVA, preços e custos"],
  ["stock", "Stock", "Existências por armazém (saldo inicial)"],
  ["clientes", "Clientes", "Fichas de clientes"],
  ["fornecedores", "Fornecedores", "Fichas de fornecedores"],
  ["utilizadores", "Utilizadores", "Com senhas provisórias"],
  ["documentos", "Documentos e conta corrente", "Histórico com as assinaturas originais e valores em dívida"],
  ["rh", "Recursos humanos", "Funcionários, salários e subsídios, agregado familiar, férias"],
  ["lotes", "Lotes", "Saldo e validade por lote"],
  ["oficina", "Oficina", "Viaturas e ordens de serviço"],
  ["tesouraria", "Tesouraria e caixa", "Contas, bancos, centros de custo, movimentos, fechos de caixa, moedas e prazos"],
];

const CONJUNTOS: Record<string, string> = {
  empresa: "Empresa (dados, logótipo, certificado)", taxas: "Taxas de IVA", motivos: "Motivos de isenção", unidades: "Unidades",
  familias: "Famílias", subfamilias: "Subfamílias", armazens: "Armazéns", tipos_inventario: "Tipos de inventário", artigos: "Artigos e preços", stock: "Existências por armazém",
  clientes: "Clientes", fornecedores: "Fornecedores", utilizadores: "Utilizadores", tipos: "Tipos de documento",
  documentos: "Documentos (cabeçalhos)", linhas: "Documentos (linhas)", pagamentos: "Modos de pagamento dos documentos",
  conta_corrente: "Conta corrente (valores em dívida)", rh_funcionarios: "Funcionários", rh_departamentos: "Departamentos",
  rh_funcoes: "Funções", rh_categorias: "Categorias profissionais", rh_agregado: "Agregado familiar", rh_ferias: "Mapa de férias",
  lotes: "Lotes de artigos", viaturas: "Viaturas (oficina)", ordens: "Ordens de serviço", ordem_linhas: "Ordens de serviço (peças e serviços)",
  recibos: "Recibos (histórico)", recibo_linhas: "Recibos (documentos liquidados)", recibo_pagamentos: "Recibos (meios de pagamento)",
  retencoes: "Retenções na fonte", custos: "Custos de importação das compras", tipos_custo: "Tipos de custo de importação",
  proformas: "Proformas e orçamentos", proforma_linhas: "Proformas (linhas)", tes_contas: "Contas do fluxo de caixa", bancos: "Bancos",
  bancos_contas: "Contas bancárias", centros_custo: "Centros de custo", tes_movimentos: "Movimentos do fluxo de caixa",
  caixa_fechos: "Fechos de caixa (POS)", moedas: "Moedas e câmbios", prazos: "Prazos de pagamento", rh_alteracoes: "Alterações mensais",
  rh_adiantamentos: "Adiantamentos salariais", rh_proc_cab: "Processamentos salariais", rh_proc_linhas: "Recibos de salário (linhas)",
  rh_honorarios: "Honorários (conta própria)",
};
export const rotuloConjunto = (k: string): string => CONJUNTOS[k] ?? k;

export type Conferencia = { item: string; unidade: string; doruna: number; doruna_novo: number };

/** A check value: "kz" as money, "qtd" as a quantity, others as plain numbers (up to three decimals). */
export const valorConferencia = (unidade: string, v: number): string =>
  unidade === "kz" ? dinheiro(v) : unidade === "qtd" ? quantidade(v) : numero(v, 3);

/** doruna_novo - doruna, rounded to three decimals for quantities. */
export function diferenca(c: Conferencia): number {
  const d = c.doruna_novo - c.doruna;
  return c.unidade === "qtd" ? Math.round(d * 1000) / 1000 || 0 : d;
}

/** "Igual" when 0, else the signed difference in the check's unit ("+" when positive). */
export function textoDiferenca(c: Conferencia): string {
  const d = diferenca(c);
  if (d === 0) return "Igual";
  return (d > 0 ? "+" : "") + valorConferencia(c.unidade, d);
}

const BOM = "\uFEFF";
const comBom = (t: string): string => (t.startsWith(BOM) ? t : BOM + t);
const crlf = (t: string): string => t.replace(/\r?\n/g, "\r\n");

/** The export tool's files as written: the script with a byte-order mark, the launcher with CR LF, the notes with both. */
export const ficheirosExportador = (ps1: string, bat: string, leiaMe: string): [string, string][] => [
  ["ExportarDORUNA.ps1", comBom(ps1)],
  ["ExportarDORUNA.bat", crlf(bat)],
  ["ExportarDORUNA-LEIA-ME.txt", comBom(crlf(leiaMe))],
];

/** The folder of a path: up to its last "/" or "\". */
export const pastaDe = (caminho: string): string => caminho.slice(0, Math.max(caminho.lastIndexOf("/"), caminho.lastIndexOf("\\")));

/** Of the paths dropped on the window, the first whose extension is ".doruna" in any letter case; none: null. */
export const escolherLargado = (caminhos: readonly string[]): string | null =>
  caminhos.find((c) => /\.doruna$/i.test(c)) ?? null;

export const RECUSA_LARGADO = "Arraste um ficheiro .doruna criado pelo ExportarDORUNA.";
