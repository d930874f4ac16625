// The calls of the import screen: the export files, the SQL Server source, the backup before importing,
// and the workstations that sell from the warehouse the stock went to.
import { type Chamada, semVazios } from "./chamada";

const c = (metodo: string, params: unknown = null): Chamada => ({ metodo, params });

export type Conexao = { servidor: string; instancia: string; porta: string; base: string; utilizador: string; senha: string };
/** The connection as the record takes it: an empty instance or port is null. */
const conexao = (x: Conexao) => ({
  servidor: x.servidor.trim(), instancia: x.instancia.trim() || null, porta: Number.parseInt(x.porta, 10) || null,
  base: x.base.trim() || "DorunaGC", utilizador: x.utilizador.trim() || "sa", senha: x.senha,
});
export type Opcoes = Record<string, boolean>;

export const importarFicheiros = () => c("importar.ficheiros");
export const importarAnalisarFicheiro = (caminho: string) => c("importar.analisarFicheiro", { caminho });
export const importarExecutarFicheiro = (caminho: string, opcoes: Opcoes) => c("importar.executarFicheiro", { caminho, opcoes });
export const importarAnalisar = (x: Conexao) => c("importar.analisar", conexao(x));
export const importarExecutar = (x: Conexao, opcoes: Opcoes) => c("importar.executar", { conexao: conexao(x), opcoes });
export const copiaAntesDeImportar = () => c("sistema.backup");
export const exportarTexto = (nome: string, conteudo: string) => c("sistema.exportar", semVazios({ nome, conteudo }));

/** The workstations (posto.obter: this computer's as "atual", all as "postos"). */
export { postoObter } from "./configuracoes";
export type PostoComArmazem = { id: number; descricao: string; serie_prefixo?: string | null };
/** Makes a workstation sell from a warehouse: its other fields as posto.obter gave them, its options untouched. */
export const postoVenderDoArmazem = (p: PostoComArmazem, armazem_id: number) =>
  c("posto.guardar", { id: p.id, descricao: p.descricao, armazem_id, serie_prefixo: p.serie_prefixo ?? "" });
