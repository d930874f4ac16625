// The keys' rules: permission templates, a new key's defaults, the permissions
// without effect for the chosen user, and the port field.
import type { ChaveEditada } from "../../chamadas/integracoes";

export const MODELOS: [string, string[]][] = [
  ["Loja online", ["api.artigos", "api.stock", "api.entidades", "api.documentos", "clientes", "vendas.proforma", "vendas.fatura_recibo",
    "vendas.fatura", "vendas.nota_credito", "documentos.anular", "pos.alterar_preco", "relatorios.ver"]],
  ["Contabilidade", ["api.artigos", "api.entidades", "api.documentos", "relatorios.ver", "sistema.saft"]],
  ["Só consulta (BI)", ["api.artigos", "api.stock", "api.entidades", "api.documentos", "relatorios.ver"]],
  ["Verificador de preços", ["api.artigos"]],
];

export type UtilizadorApi = { id: number; nome: string; login: string; perfil: string; permissoes: string[] };

/** A new key: the first user whose profile is not ADMIN (else the first), the first template, 120 a minute. */
export function chaveNova(utilizadores: UtilizadorApi[]): ChaveEditada {
  const u = utilizadores.find((x) => x.perfil !== "ADMIN") ?? utilizadores[0];
  return { nome: "", utilizador_id: u?.id ?? 0, posto_id: null, permissoes: [...MODELOS[0][1]], ips: "", limite_minuto: 120, expira_em: "", ativa: true };
}

/** The chosen permissions, not "api." ones, that the user lacks. */
export const semEfeito = (permissoes: string[], u: UtilizadorApi | undefined): string[] =>
  u ? permissoes.filter((p) => !p.startsWith("api.") && !u.permissoes.includes(p)) : [];

export function avisoSemEfeito(permissoes: string[], u: UtilizadorApi | undefined): string | null {
  const n = semEfeito(permissoes, u).length;
  if (!n || !u) return null;
  return n === 1
    ? `${u.nome} não tem uma das permissões escolhidas: a chave também não as terá.`
    : `${u.nome} não tem ${n} das permissões escolhidas: a chave também não as terá.`;
}

/** The port field keeps digits; what is not a number is 0, and 0 is saved as 7800. */
export const soDigitos = (t: string): string => t.replace(/\D/g, "");
export const portaGravada = (t: string): number => Number.parseInt(soDigitos(t), 10) || 7800;
