// The calls of the workshop screens, with the params their records accept.
import { type Chamada, semVazios } from "./chamada";

const c = (metodo: string, params: unknown = null): Chamada => ({ metodo, params });

export const viaturas = (q?: string) => c("oficina.viaturas", semVazios({ q: q || undefined }));
export type Viatura = {
  id?: number; entidade_id?: number; matricula?: string; marca: string; modelo?: string; cor?: string; ano?: number; chassi?: string;
  motor?: string; combustivel?: string; categoria?: string; km?: number; observacoes?: string; ativo?: boolean;
};
export const viaturaGuardar = (v: Viatura) => c("oficina.viaturaGuardar", semVazios(v));
export const sugestoes = () => c("oficina.sugestoes");
export const ordens = (q?: string, estado?: string) => c("oficina.ordens", semVazios({ q: q || undefined, estado: estado || undefined }));
export const ordem = (id: number) => c("oficina.ordem", { id });
export type LinhaOrdem = { artigo_id?: number; descricao: string; quantidade?: number; mecanico?: string };
export type Ordem = {
  id?: number; viatura_id: number; entidade_id?: number; km_entrada?: number; km_saida?: number; referencia?: string; avaria?: string;
  diagnostico?: string; tecnico?: string; estado?: string; observacoes?: string; linhas: LinhaOrdem[];
};
export const ordemGuardar = (o: Ordem) => c("oficina.ordemGuardar", semVazios({ ...o, linhas: o.linhas.map((l) => semVazios(l)) }));
export const ordemEstado = (id: number, estado: string) => c("oficina.ordemEstado", { id, estado });
