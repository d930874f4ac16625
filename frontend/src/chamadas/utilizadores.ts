// The calls of the users screen: accounts, profiles, the security policy, the
// access log and the audit log, with the params their records accept.
import { type Chamada, semVazios } from "./chamada";

const c = (metodo: string, params: unknown = null): Chamada => ({ metodo, params });

export const utilizadoresListar = () => c("utilizadores.listar");
export type UtilizadorGravar = {
  id?: number; nome: string; login: string; perfil: string; ativo: boolean; senha?: string; pin?: string;
  limite_desconto: number; armazem_id: number | null; permissoes: string[] | null; mudar_senha?: boolean;
};
export const utilizadoresGuardar = (u: UtilizadorGravar) => c("utilizadores.guardar", semVazios(u));
export const utilizadoresRedefinirSenha = (id: number) => c("utilizadores.redefinirSenha", { id });
export const utilizadoresDoisPassosRepor = (id: number) => c("utilizadores.doisPassosRepor", { id });
export const utilizadoresDesbloquear = (id: number) => c("utilizadores.desbloquear", { id });

export const perfisListar = () => c("perfis.listar");
export const perfisGuardar = (p: { codigo: string | null; descricao: string; nivel: number; permissoes: string[] | null }) =>
  c("perfis.guardar", p);
export const perfisEliminar = (codigo: string) => c("perfis.eliminar", { codigo });

export type Politica = { senha_min: number; tentativas: number; bloqueio_min: number; inatividade_min: number; login_pin: boolean; dois_passos_internet: boolean };
export const segurancaObter = () => c("seguranca.obter");
export const segurancaGuardar = (p: Politica) => c("seguranca.guardar", p);

export const acessosListar = (f: { de: string; ate: string; utilizador_id: number | null; evento: string | null }) => c("acessos.listar", f);

export type FiltroAuditoria = {
  de: string; ate: string; utilizador_id: number | null; evento: string | null; entidade: string | null;
  registo_id: number | null; origem: string | null; texto: string | null;
};
export const auditoriaListar = (f: FiltroAuditoria) => c("auditoria.listar", f);
export const auditoriaOpcoes = () => c("auditoria.opcoes");
export const auditoriaVerificar = () => c("auditoria.verificar");
