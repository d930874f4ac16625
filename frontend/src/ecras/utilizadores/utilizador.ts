// The users screen's rules: its tabs by permission, a user's state text and
// the params of saving the user dialog.
import type { UtilizadorGravar } from "../../chamadas/utilizadores";

export type Aba = { id: string; titulo: string; permissao: string };
export const ABAS: Aba[] = [
  { id: "utilizadores", titulo: "Utilizadores", permissao: "sistema.utilizadores" },
  { id: "perfis", titulo: "Perfis e permissões", permissao: "sistema.utilizadores" },
  { id: "acessos", titulo: "Registo de acessos", permissao: "sistema.auditoria" },
  { id: "auditoria", titulo: "Auditoria", permissao: "sistema.auditoria" },
  { id: "seguranca", titulo: "Segurança", permissao: "sistema.utilizadores" },
];
export const abasVisiveis = (tem: (p: string) => boolean): Aba[] => ABAS.filter((a) => tem(a.permissao));
export const abaAberta = (vista: string | null, visiveis: Aba[]): string =>
  vista && visiveis.some((a) => a.id === vista) ? vista : visiveis[0]?.id ?? "utilizadores";

export type Utilizador = {
  id: number; nome: string; login: string; foto?: string | null; perfil: string; perfil_descricao?: string;
  /** The user's permissions in force: its own when it has them, else its profile's. */
  permissoes?: string[];
  /** Whether the user has permissions of its own (then they are `permissoes`). */
  permissoes_proprias?: boolean; limite_desconto?: number; armazem_id?: number | null; ativo: boolean | number;
  mudar_senha?: boolean | number; bloqueado_ate?: string | null; tem_pin?: boolean | number; dois_passos?: boolean | number;
  ultimo_acesso?: string | null; importado?: boolean | number;
};

/** "Inactivo"; for active users "Bloqueado até HH:MM" while locked, else "Senha provisória", else "Activo". */
export function estadoUtilizador(u: Utilizador, agora: string): string {
  if (!u.ativo) return "Inactivo";
  if (u.bloqueado_ate && u.bloqueado_ate.replace(" ", "T") > agora) return `Bloqueado até ${u.bloqueado_ate.replace(" ", "T").slice(11, 16)}`;
  if (u.mudar_senha) return "Senha provisória";
  return "Activo";
}

export type Formulario = {
  id?: number; nome: string; login: string; perfil: string; ativo: boolean; senha: string; pin: string; limite_desconto: string;
  armazem_id: number | null; proprias: boolean; permissoes: string[]; mudar_senha: boolean;
};

export const formularioNovo = (): Formulario => ({
  nome: "", login: "", perfil: "CAIXA", ativo: true, senha: "", pin: "", limite_desconto: "0", armazem_id: null,
  proprias: false, permissoes: [], mudar_senha: true,
});

export const formularioDe = (u: Utilizador): Formulario => ({
  id: u.id, nome: u.nome ?? "", login: u.login, perfil: u.perfil, ativo: !!u.ativo, senha: "", pin: "",
  limite_desconto: String(u.limite_desconto ?? 0), armazem_id: u.armazem_id ?? null,
  proprias: !!u.permissoes_proprias, permissoes: u.permissoes_proprias ? [...(u.permissoes ?? [])] : [], mudar_senha: true,
});

/** Where the own permissions start when their box is ticked: the user's own list when it has one, else the profile's. */
export const inicioDasProprias = (u: Utilizador | null, doPerfil: string[] | undefined): string[] =>
  [...((u?.permissoes_proprias ? u.permissoes : doPerfil) ?? [])];

/** The params of utilizadores.guardar: senha, pin and mudar_senha only when typed; own permissions or null. */
export function paraGuardar(f: Formulario): UtilizadorGravar {
  const limite = Number(String(f.limite_desconto).replace(",", "."));
  const comSenha = f.senha !== "";
  return {
    id: f.id,
    nome: f.nome.trim(),
    login: f.login.trim(),
    perfil: f.perfil || "CAIXA",
    ativo: f.ativo,
    senha: comSenha ? f.senha : undefined,
    pin: f.pin !== "" ? f.pin : undefined,
    limite_desconto: Number.isFinite(limite) ? limite : 0,
    armazem_id: f.armazem_id,
    permissoes: f.proprias && f.perfil !== "ADMIN" ? f.permissoes : null,
    mudar_senha: comSenha ? f.mudar_senha : undefined,
  };
}
