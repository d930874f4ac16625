// The labels of audit rows: actions with their badge tone, column names,
// values, origins, the fields of one row's changes and their one-line summary.
import { dinheiro } from "../util/formatos";

export type Tom = "neutro" | "marca" | "ok" | "perigo" | "destaque";
export type LinhaAuditoria = {
  id?: number;
  data_hora?: string;
  utilizador?: string | null;
  acao?: string;
  entidade?: string;
  entidade_nome?: string;
  registo_id?: number | null;
  detalhe?: string | null;
  posto?: string | null;
  origem?: string | null;
  antes?: Record<string, unknown> | null;
  depois?: Record<string, unknown> | null;
};

const ACOES: Record<string, [string, Tom]> = {
  CRIAR: ["Criação", "ok"], ALTERAR: ["Alteração", "marca"], ELIMINAR: ["Eliminação", "perigo"],
  ANULAR: ["Anulação", "perigo"], REVOGAR: ["Revogação", "perigo"], AUDITORIA_QUEBRA: ["Registo mexido por fora", "perigo"],
  AUDITORIA_ALHEIA: ["Linha escrita por fora", "perigo"], ESQUEMA_ALHEIO: ["Base alterada por fora", "perigo"],
  ESQUEMA_EM_FALTA: ["Protecção apagada por fora", "perigo"], ESQUEMA_ALTERADO: ["Protecção alterada por fora", "perigo"],
  MIGRACOES_ALTERADAS: ["Registo das migrações mexido por fora", "perigo"], MIGRACAO: ["Actualização da base de dados", "neutro"],
  LOGIN: ["Entrada", "neutro"], EMITIR: ["Emissão", "neutro"], FECHO_CAIXA: ["Fecho de caixa", "neutro"],
  IMPORTAR: ["Importação", "neutro"], COPIA_SEGURANCA: ["Cópia de segurança", "neutro"],
  RESTAURO_PEDIDO: ["Restauro pedido", "destaque"], RECALCULO_STOCK: ["Recálculo do stock", "neutro"],
  VERIFICAR_INTEGRIDADE: ["Integridade dos documentos", "neutro"], ACHADOS_RECONHECIDOS: ["Achados reconhecidos", "neutro"],
  API: ["API de integração", "neutro"],
  API_CHAVE: ["Chave da API", "neutro"], API_WEBHOOK: ["Webhook", "neutro"], ACESSO_WEB: ["Acesso pela Internet", "neutro"],
  DOIS_PASSOS: ["Dois passos", "neutro"], FE_CONFIG: ["Facturação electrónica", "neutro"], FE_ESTADO: ["Envio à AGT", "neutro"],
  EMAIL: ["Envio por email", "neutro"], PONTOS: ["Pontos de fidelização", "neutro"], CUPAO: ["Cupão", "neutro"], PROMOCAO: ["Promoção", "neutro"],
  SERIE: ["Série", "neutro"], UTILIZADOR: ["Utilizador", "neutro"], PERFIL: ["Perfil", "neutro"],
  SEGURANCA: ["Política de segurança", "neutro"], INTERNET: ["Ligação à Internet", "neutro"], CONFIG: ["Configuração", "neutro"],
  COPIAS_CONFIG: ["Cópias automáticas", "neutro"], AGT_CHAVE: ["Chave da AGT", "destaque"], COMISSAO: ["Comissões", "neutro"],
  DEVOLUCAO: ["Devolução", "neutro"], REGULARIZACAO: ["Regularização", "neutro"],
  REGULARIZACAO_ANULAR: ["Regularização anulada", "perigo"], RH_PROCESSAR: ["Salários processados", "neutro"],
  RH_ANULAR: ["Salários anulados", "perigo"],
};

const capitalizar = (t: string): string => t.charAt(0).toUpperCase() + t.slice(1);

/** The label and badge tone of an action code. */
export function rotulo_acao(codigo: string): { rotulo: string; tom: Tom } {
  const a = ACOES[codigo];
  if (a) return { rotulo: a[0], tom: a[1] };
  return { rotulo: capitalizar(String(codigo ?? "").replace(/_/g, " ").toLowerCase()), tom: "neutro" };
}

const CAMPOS: Record<string, string> = {
  descricao: "Descrição", descricao_curta: "Descrição curta", designacao_comercial: "Designação comercial", codigo: "Código",
  codigo_barras: "Código de barras", referencia: "Referência", familia_id: "Família", subfamilia_id: "Subfamília",
  unidade_id: "Unidade", taxa_iva_id: "Taxa de IVA", armazem_id: "Loja / armazém", ativo: "Activo", ativa: "Activa",
  nome: "Nome", nif: "NIF", telefone: "Telefone", telemovel: "Telemóvel", email: "Email", endereco: "Endereço",
  morada: "Morada", localidade: "Localidade", provincia: "Província", pais: "País", login: "Utilizador", perfil: "Perfil",
  senha_hash: "Senha", pin_hash: "PIN", foto: "Fotografia", permissoes: "Permissões", limite_desconto: "Limite de desconto",
  limite_credito: "Limite de crédito", cambio: "Câmbio", simbolo: "Símbolo", stock_minimo: "Stock mínimo", custo: "Custo",
  preco_custo: "Preço de custo", estado: "Estado", motivo: "Motivo", tipo: "Tipo", serie: "Série", numero_doc: "Documento",
  data_inicio: "Início", data_fim: "Fim", mudar_senha: "Mudar a senha ao entrar", controla_stock: "Controla stock",
  permite_negativo: "Permite stock negativo", controla_lote: "Controla lotes", composto: "Artigo composto",
  nivel_preco: "Nível de preço", prazo_pagamento: "Prazo de pagamento", observacoes: "Observações",
  salario_base: "Salário base", custo_medio: "Custo médio", aviso_validade_dias: "Aviso de validade (dias)",
  qtd_minima: "Stock mínimo", qtd_maxima: "Stock máximo",
};

/** The label of a column name. */
export function rotulo_campo(campo: string): string {
  if (Object.hasOwn(CAMPOS, campo)) return CAMPOS[campo];
  let m = /^preco(\d)$/.exec(campo);
  if (m) return `Preço ${m[1]}`;
  m = /^pvp(\d)$/.exec(campo);
  if (m) return `PVP ${m[1]} (com IVA)`;
  return capitalizar(campo.replace(/_/g, " "));
}

const DINHEIRO = /^(preco\d?|pvp\d?|custo|custo_medio|preco_custo|limite_credito|salario_base)$/;
const SIM_NAO = new Set(["ativo", "ativa", "mudar_senha", "controla_stock", "permite_negativo", "controla_lote", "composto", "padrao", "manual", "sistema"]);

/** The text of a column's value. */
export function valor_auditoria(campo: string, v: unknown): string {
  if (v === undefined || v === null || v === "") return "—";
  if (typeof v === "number" && DINHEIRO.test(campo)) return dinheiro(v);
  if ((v === 0 || v === 1) && SIM_NAO.has(campo)) return v === 1 ? "Sim" : "Não";
  if (typeof v === "object") return JSON.stringify(v);
  return String(v);
}

export const ORIGENS: Record<string, string> = { local: "Este computador", rede: "Rede da loja", internet: "Pela Internet", api: "API de integração" };

const objecto = (o: unknown): o is Record<string, unknown> => !!o && typeof o === "object" && !Array.isArray(o);

/** The fields of a row's changes (keys of depois, then those of antes not yet listed) and the column headings. */
export function alteracoes(l: LinhaAuditoria): { campos: string[]; colunas: string[] } {
  const antes = objecto(l.antes) ? l.antes : null;
  const depois = objecto(l.depois) ? l.depois : null;
  const campos = [...Object.keys(depois ?? {})];
  for (const k of Object.keys(antes ?? {})) if (!campos.includes(k)) campos.push(k);
  const colunas = ["Campo"];
  if (antes) colunas.push(depois ? "Antes" : "Como estava");
  if (depois) colunas.push(antes ? "Depois" : "Como ficou");
  return { campos, colunas };
}

/** "Label: old → new; …" for spreadsheet and printed audit lists. */
export function resumo_alteracoes(l: LinhaAuditoria): string {
  const antes = objecto(l.antes) ? l.antes : null;
  const depois = objecto(l.depois) ? l.depois : null;
  return alteracoes(l)
    .campos.map((c) => {
      const lados = [antes && valor_auditoria(c, antes[c]), depois && valor_auditoria(c, depois[c])].filter((x) => x !== null);
      return `${rotulo_campo(c)}: ${lados.join(" → ")}`;
    })
    .join("; ");
}
