// Calls of the recurring contracts screen.
import { type Chamada, semVazios } from "./chamada";

export type LinhaAvenca = { artigo_id: number; descricao: string; quantidade: number; preco?: number; desconto: number };
export type AvencaGravar = {
  id?: number; entidade_id: number; descricao: string; periodicidade: string; proxima: string; fim?: string; prazo?: string; observacoes?: string;
  ativo: boolean; linhas: LinhaAvenca[];
};

export const avencasListar = (): Chamada => ({ metodo: "avencas.listar", params: {} });
export const avencasGuardar = (a: AvencaGravar): Chamada => ({
  metodo: "avencas.guardar",
  params: semVazios({ ...a, fim: a.fim || undefined, prazo: a.prazo || undefined, observacoes: a.observacoes?.trim() || undefined, linhas: a.linhas.map((l) => semVazios({ ...l })) }),
});
export const avencasApagar = (id: number): Chamada => ({ metodo: "avencas.apagar", params: { id } });
export const avencasEmitir = (ids: number[]): Chamada => ({ metodo: "avencas.emitir", params: { ids } });
