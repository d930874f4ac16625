// What the updates card offers. A package is only fetched and installed with a
// public key to check its signature (the back-end refuses one without it), so
// without a key neither "Descarregar" nor "Instalar" is offered.

export type EstadoAtualizacao = {
  fonte?: string; fonte_efectiva?: string | null; origem_oficial?: string; chave_embutida?: boolean;
  chave_publica?: boolean; versao_atual?: string; plataforma?: string; ultima_verificacao?: string | null;
};
export type Verificacao = { disponivel: boolean; versao: string; versao_atual: string; data?: string | null; notas?: string | null; pacote?: string | null };

export type Oferta = {
  /** "Descarregar <versao>", and whether it can be pressed. */
  descarregar: { versao: string; activo: boolean } | null;
  instalar: boolean;
  /** The danger line of a newer version with no package for this platform. */
  semPacote: string | null;
  /** Why a newer version cannot be fetched here: no signing key. */
  faltaChave: string | null;
};

export const comChave = (e: EstadoAtualizacao): boolean => !!(e.chave_embutida || e.chave_publica);

export const DICA_SEM_CHAVE =
  "Sem chave não se descarrega nem instala nenhum pacote: indique a chave pública com que o produtor assina as actualizações.";
export const DICA_COM_CHAVE = "Configurada: só se instalam pacotes assinados com esta chave.";

export function oferta(e: EstadoAtualizacao, v: Verificacao | null, permissao: boolean, descarregado: boolean): Oferta {
  const nova = !!v?.disponivel;
  const chave = comChave(e);
  return {
    descarregar: permissao && nova && chave && !descarregado ? { versao: v!.versao, activo: !!v!.pacote } : null,
    instalar: permissao && chave && descarregado,
    semPacote: nova && !v!.pacote ? `A versão ${v!.versao} não tem pacote para este sistema.` : null,
    faltaChave: permissao && nova && !chave ? `Para descarregar a versão ${v!.versao}, grave primeiro a chave pública de assinatura.` : null,
  };
}

const semFim = (t: string): string => t.trim().replace(/[/\\]+$/, "");

/** The source field's hint: where an old source is now read, else what it holds. */
export function dicaOrigem(e: EstadoAtualizacao): string {
  const ef = e.fonte_efectiva;
  if (ef && semFim(ef) !== semFim(e.fonte ?? "")) return `Esta origem antiga lê-se agora em ${ef}.`;
  return "Onde está o ficheiro mercalo-atualizacao.json, ex.: https://… ou \\\\SERVIDOR\\Mercalo";
}
