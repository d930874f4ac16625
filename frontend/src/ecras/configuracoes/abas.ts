// The settings tabs, each shown to a session with its permission, and the tab
// that an address opens.

export type Aba = { id: string; titulo: string; permissao?: string };

export const ABAS: Aba[] = [
  { id: "empresa", titulo: "Empresa", permissao: "sistema.configuracoes" },
  { id: "aparencia", titulo: "Aparência", permissao: "sistema.configuracoes" },
  { id: "postos", titulo: "Postos e impressão" },
  { id: "rede", titulo: "Rede", permissao: "sistema.configuracoes" },
  { id: "email", titulo: "Email", permissao: "sistema.configuracoes" },
  { id: "tabelas", titulo: "Tabelas", permissao: "sistema.tabelas" },
  { id: "sistema", titulo: "Sistema", permissao: "sistema.backup" },
  { id: "agt", titulo: "Certificação AGT", permissao: "sistema.certificacao" },
];

export const abasVisiveis = (tem: (permissao: string) => boolean): Aba[] =>
  ABAS.filter((a) => !a.permissao || tem(a.permissao));

/** The open tab: the one named by aba when visible, else the first visible ("postos" when none). */
export function abaAberta(aba: string | null, visiveis: Aba[]): string {
  if (aba && visiveis.some((a) => a.id === aba)) return aba;
  return visiveis[0]?.id ?? "postos";
}
