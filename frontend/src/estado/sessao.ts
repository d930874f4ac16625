// The session store: the signed-in user's session, the two permission checks
// and the lock that any screen may ask for.
import { signal } from "@preact/signals";
import { chamar } from "../transporte/chamar";
import { toastErro } from "../ui/toasts";

export type Sessao = {
  id?: number;
  nome?: string;
  login?: string;
  perfil?: string;
  perfil_descricao?: string;
  nivel?: number;
  permissoes?: string[];
  bloqueada?: boolean;
  mudar_senha?: boolean;
  limite_desconto?: number;
  armazem_id?: number | null;
  foto?: string | null;
};

export const NIVEIS = { CAIXA: 1, GESTOR: 2, ADMIN: 3 } as const;
export type Nivel = keyof typeof NIVEIS;

export const sessao = signal<Sessao | null>(null);
// How many times the session was set here: an answer asked before a change is out of date.
let mudancas = 0;
export const setSessao = (s: Sessao | null): void => {
  mudancas++;
  sessao.value = s && typeof s === "object" && Object.keys(s).length ? s : null;
};

/**
 * The server's view of this session (`auth.sessao`), or undefined when the
 * session changed here while it was asked (a lock, an unlock, a sign-in): an
 * answer from before the lock would otherwise take the lock away.
 */
export async function sessaoDoServidor(): Promise<Sessao | null | undefined> {
  const antes = mudancas;
  const s = await chamar<Sessao | null>("auth.sessao");
  return mudancas === antes ? s : undefined;
}

/** Locks the session now (the idle lock, the menu and the till's button). */
export async function bloquearAgora(): Promise<void> {
  try {
    setSessao(await chamar("auth.bloquear"));
  } catch (e) {
    toastErro(e);
  }
}

export function nivelDe(s: Sessao): number {
  if (typeof s.nivel === "number") return s.nivel;
  return NIVEIS[s.perfil as Nivel] ?? 1;
}

export function podeSessao(s: Sessao | null, nivel: Nivel): boolean {
  return !!s && nivelDe(s) >= NIVEIS[nivel];
}
export function temSessao(s: Sessao | null, permissao: string): boolean {
  return !!s && Array.isArray(s.permissoes) && s.permissoes.includes(permissao);
}
export const pode = (nivel: Nivel): boolean => podeSessao(sessao.value, nivel);
export const tem = (permissao: string): boolean => temSessao(sessao.value, permissao);

/** "/" from level GESTOR up, "/pos" below. */
export function casaDe(s: Sessao): string {
  const n = typeof s.nivel === "number" ? s.nivel : s.perfil === "ADMIN" ? 3 : s.perfil === "GESTOR" ? 2 : 1;
  return n >= 2 ? "/" : "/pos";
}
