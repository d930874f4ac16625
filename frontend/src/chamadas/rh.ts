// Calls of the human-resources screens: employees, payroll, holidays, settings,
// fees, social benefits and sales commissions.
import { cent } from "./centimos";
import { type Chamada, semVazios } from "./chamada";

const c = (metodo: string, params: unknown = null): Chamada => ({ metodo, params });

export const funcionarios = (q = "", inativos = false): Chamada => c("rh.funcionarios", { q, inativos });
export const funcionario = (id: number): Chamada => c("rh.funcionario", { id });
/** The record of `fichaParaGuardar` (money already in cêntimos). */
export const funcionarioGuardar = (ficha: Record<string, unknown>): Chamada => c("rh.funcionarioGuardar", ficha);
export const tabelas = (): Chamada => c("rh.tabelas");
export const tabelaGuardar = (tabela: "departamentos" | "funcoes" | "categorias", descricao: string): Chamada =>
  c("rh.tabelaGuardar", { tabela, descricao });
export const agregados = (): Chamada => c("rh.agregados");
export const contas = (): Chamada => c("tesouraria.contas");

export const alteracoes = (ano: number, mes: number): Chamada => c("rh.alteracoes", { ano, mes });
export const alteracaoGuardar = (a: {
  funcionario_id: number; ano: number; mes: number; rubrica: string; quantidade: number | null; valor: number | null; descricao: string | null;
}): Chamada => c("rh.alteracaoGuardar", { ...a, valor: a.valor === null ? null : cent(a.valor) });
export const alteracaoEliminar = (id: number): Chamada => c("rh.alteracaoEliminar", { id });
export const adiantamento = (a: {
  funcionario_id: number; valor: number; parcelas: number; ano: number; mes: number; conta_id: number | null; descricao: string | null;
}): Chamada => c("rh.adiantamento", { ...a, valor: cent(a.valor), parcelas: Math.max(1, a.parcelas) });
export const simular = (ano: number, mes: number): Chamada => c("rh.simular", { ano, mes });
export const processar = (ano: number, mes: number): Chamada => c("rh.processar", { ano, mes });
export const processamentos = (): Chamada => c("rh.processamentos");
export const recibos = (id: number): Chamada => c("rh.recibos", { id });
export const mapa = (id: number): Chamada => c("rh.mapa", { id });
export const pagar = (id: number, conta_id: number): Chamada => c("rh.pagar", { id, conta_id });
export const anular = (id: number, motivo: string): Chamada => c("rh.anular", { id, motivo });

export const ferias = (ano: number): Chamada => c("rh.ferias", { ano });
export const feriasGuardar = (f: {
  id?: number; funcionario_id: number; data_inicio: string; data_fim: string; dias: number; estado?: string; observacoes?: string | null;
}): Chamada => c("rh.feriasGuardar", semVazios(f));

export type Escalao = { de: number; ate: number | null; parcela_fixa: number; taxa: number; excesso: number };
export type IncidenciaRubrica = { codigo: string; incide_inss: boolean; incide_irt: boolean; isento_irt_ate: number };
export const configGuardar = (
  parametros: Record<string, number>, tabela_confirmada: boolean, escaloes: Escalao[], rubricas: IncidenciaRubrica[],
): Chamada =>
  c("rh.configGuardar", {
    ...parametros,
    tabela_confirmada,
    escaloes: escaloes.map((e) => ({ de: cent(e.de), ate: e.ate === null ? null : cent(e.ate), parcela_fixa: cent(e.parcela_fixa), taxa: e.taxa, excesso: cent(e.excesso) })),
    rubricas: rubricas.map((r) => ({ ...r, isento_irt_ate: cent(r.isento_irt_ate) })),
  });

export const honorarios = (ano: number, mes: number): Chamada => c("rh.honorarios", { ano, mes });
export const honorarioProcessar = (h: {
  funcionario_id: number; ano: number; mes: number; quantidade: number; valor_base: number; descricao: string | null;
}): Chamada => c("rh.honorarioProcessar", { ...h, valor_base: cent(h.valor_base) });
export const honorarioPagar = (id: number, conta_id: number): Chamada => c("rh.honorarioPagar", { id, conta_id });
export const honorarioAnular = (id: number, motivo: string): Chamada => c("rh.honorarioAnular", { id, motivo });
export const prestacoes = (ano: number): Chamada => c("rh.prestacoes", { ano });
export const prestacaoGuardar = (p: {
  id: number | null; funcionario_id: number; tipo: string; data_inicio: string; data_fim: string; liquido_mensal: number; meses: number;
  suspensao: boolean; observacoes: string | null;
}): Chamada => c("rh.prestacaoGuardar", { ...p, liquido_mensal: cent(p.liquido_mensal), meses: p.meses || 1 });
export const prestacaoEliminar = (id: number): Chamada => c("rh.prestacaoEliminar", { id });

export const comissoesTaxas = (): Chamada => c("comissoes.taxas");
export const comissoesTaxaGuardar = (tipo: "VENDEDOR" | "FAMILIA", id: number, pct: number | null): Chamada =>
  c("comissoes.taxaGuardar", { tipo, id, pct });
export const comissoesRelatorio = (de: string, ate: string): Chamada => c("comissoes.relatorio", { de, ate });
export const comissoesLancar = (ano: number, mes: number): Chamada => c("comissoes.lancar", { ano, mes });
