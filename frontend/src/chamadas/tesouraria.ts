// The calls of the treasury and current-account screens, with the params their records accept.
import { cent } from "./centimos";
import { type Chamada, semVazios } from "./chamada";

const c = (metodo: string, params: unknown = null): Chamada => ({ metodo, params });

export const tesourariaContas = () => c("tesouraria.contas");
export const tesourariaCentros = () => c("tesouraria.centros");
export const tesourariaFluxo = (de: string, ate: string, conta_id?: number) => c("tesouraria.fluxo", semVazios({ de, ate, conta_id }));
export const resumoMensal = (ano: string) => c("tesouraria.resumoMensal", { ano });
export const porCentro = (de: string, ate: string) => c("tesouraria.porCentro", { de, ate });

export type Movimento = { tipo: "ENTRADA" | "SAIDA"; conta_id: number; valor: number; descricao: string; centro_custo_id?: number | null; documento?: string; data?: string };
export const tesourariaMovimento = (m: Movimento) =>
  c("tesouraria.movimento", semVazios({ ...m, valor: cent(m.valor), centro_custo_id: m.centro_custo_id || undefined, documento: m.documento || undefined, data: m.data || undefined }));
export const tesourariaTransferencia = (de_conta: number, para_conta: number, valor: number, descricao: string) =>
  c("tesouraria.transferencia", semVazios({ de_conta, para_conta, valor: cent(valor), descricao: descricao || undefined }));
export const tesourariaAnular = (id: number, motivo: string) => c("tesouraria.anular", { id, motivo });

export type Conta = { id?: number; descricao: string; tipo: "CAIXA" | "BANCO"; banco?: string; agencia?: string; numero?: string; iban?: string; saldo_inicial: number; ativo: boolean };
export const contaGuardar = (k: Conta) => c("tesouraria.contaGuardar", semVazios({ ...k, saldo_inicial: cent(k.saldo_inicial) }));
export type Centro = { id?: number; descricao: string; tipo: "DESPESA" | "RECEITA"; ativo: boolean };
export const centroGuardar = (k: Centro) => c("tesouraria.centroGuardar", semVazios(k));

export const contasExtrato = (entidade_id: number, grupo?: "VENDAS" | "COMPRAS") => c("contas.extrato", semVazios({ entidade_id, grupo }));
export const contasCreditos = (entidade_id: number, grupo: "VENDAS" | "COMPRAS") => c("contas.creditos", { entidade_id, grupo });
export const contasRegularizar = (entidade_id: number, grupo: "VENDAS" | "COMPRAS", tipo: "CREDITO" | "DEBITO", valor: number, justificacao: string) =>
  c("contas.regularizar", { entidade_id, grupo, tipo, valor: cent(valor), justificacao });
export const contasDevolver = (credito_id: number, valor: number, conta_id: number, descricao?: string) =>
  c("contas.devolver", semVazios({ credito_id, valor: cent(valor), conta_id, descricao: descricao?.trim() ? descricao : undefined }));
export const contasVencidos = (tipo: "C" | "F", de?: string, ate?: string) => c("contas.vencidos", semVazios({ tipo, de: de || undefined, ate: ate || undefined }));
