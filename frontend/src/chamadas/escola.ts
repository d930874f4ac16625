// The calls of the school screen, with the params their records accept.
import { type Chamada, semVazios } from "./chamada";
import { cent } from "./centimos";

const c = (metodo: string, params: unknown = null): Chamada => ({ metodo, params });

export const anos = () => c("escola.anos");
export const anoGuardar = (a: { id?: number; designacao: string; inicio: string; fim: string; corrente: boolean }) => c("escola.anoGuardar", semVazios(a));
export const turmas = (ano_lectivo_id?: number) => c("escola.turmas", semVazios({ ano_lectivo_id }));
/** `propina` in cêntimos; left out, the class takes the fee article's price. */
export const turmaGuardar = (t: { id?: number; ano_lectivo_id: number; classe: string; turma?: string; propina?: number; ativo?: boolean }) =>
  c("escola.turmaGuardar", semVazios({ ...t, propina: t.propina === undefined ? undefined : cent(t.propina) }));
export const turmaApagar = (id: number) => c("escola.turmaApagar", { id });
/** The fee grid; `pagina` cuts the rows sent (a search in the name or NIF, from row `desde`, at most `limite`). */
export const propinas = (ano_lectivo_id?: number, turma_id?: number, pagina: { q?: string; desde?: number; limite?: number } = {}) =>
  c("escola.propinas", semVazios({ ano_lectivo_id, turma_id, ...pagina }));
export type Aluno = { nome: string; nif?: string; telefone?: string };
export const matricular = (m: { entidade_id?: number; aluno?: Aluno; turma_id: number; desconto: number; primeiro_mes: string }) =>
  c("escola.matricular", semVazios({ ...m, aluno: m.aluno ? semVazios(m.aluno) : undefined }));
export const mudarTurma = (id: number, turma_id: number) => c("escola.mudarTurma", { id, turma_id });
export const matriculaAnular = (id: number) => c("escola.matriculaAnular", { id });
export const devedores = (ano_lectivo_id?: number) => c("escola.devedores", semVazios({ ano_lectivo_id }));
export const avencasEmitir = (ids: number[]) => c("avencas.emitir", { ids });
