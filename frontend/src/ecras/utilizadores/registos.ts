// The access log's events and the audit view's banner, start date and count line.
import type { Tom } from "../../ui/auditoria";
import { contagem, dataHora } from "../../util/formatos";

export const EVENTOS: [string, string, Tom][] = [
  ["LOGIN", "Entrada", "ok"], ["LOGOUT", "Saída", "neutro"], ["FALHA", "Tentativa falhada", "perigo"],
  ["BLOQUEIO", "Conta bloqueada", "perigo"], ["DESBLOQUEIO", "Conta desbloqueada", "destaque"], ["SENHA", "Senha alterada", "marca"],
  ["SENHA_REDEFINIDA", "Senha redefinida", "destaque"], ["RECUPERACAO", "Recuperação da senha", "destaque"],
  ["PERFIL", "Perfil alterado", "neutro"], ["SESSAO_BLOQUEADA", "Sessão bloqueada", "neutro"], ["SESSAO_RETOMADA", "Sessão retomada", "neutro"],
];

/** An event's label and tone; an unknown code shows as it is. */
export function evento(codigo: string): { rotulo: string; tom: Tom } {
  const e = EVENTOS.find(([c]) => c === codigo);
  return e ? { rotulo: e[1], tom: e[2] } : { rotulo: codigo, tom: "neutro" };
}

/** "YYYY-MM-DD" of `dias` before the local date of `agora`. */
export function diasAntes(agora: Date, dias: number): string {
  const d = new Date(agora.getFullYear(), agora.getMonth(), agora.getDate() - dias);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

/** The audit view's start: the beginning when opened on one record (`registo`), else six days ago. */
export const inicioAuditoria = (registo: string | null, agora: Date): string => (registo ? "2000-01-01" : diasAntes(agora, 6));

export type Verificacao = { integra: boolean; total: number; primeiro?: string | null; ultimo?: string | null; problema?: { id: number; data_hora?: string | null; motivo: string } | null };

const quando = (t: string) => dataHora(t.replace(" ", "T"));

/** The integrity banner's sentence and tint. */
export function faixaIntegridade(v: Verificacao): { texto: string; tom: "ok" | "perigo" } {
  if (v.integra) {
    let t = `Registo íntegro. ${contagem(v.total, "linha selada", "linhas seladas")} em cadeia`;
    if (v.primeiro && v.ultimo) t += `, de ${quando(v.primeiro)} a ${quando(v.ultimo)}`;
    return { texto: t + ". Ninguém as alterou nem apagou fora do Mercalo.", tom: "ok" };
  }
  let t = "O registo de auditoria foi mexido fora do Mercalo.";
  const p = v.problema;
  if (p) t += ` Linha n.º ${p.id}${p.data_hora ? ` (${quando(p.data_hora)})` : ""}: ${p.motivo}`;
  return { texto: t, tom: "perigo" };
}

/** "<n> registos" (or "1 registo") and, at the cap, that only the newest are shown. */
export const linhaContagem = (n: number, limite: number): string =>
  `${contagem(n, "registo")}${n >= limite ? ` · mostram-se os ${limite} mais recentes: afine os filtros` : ""}`;
