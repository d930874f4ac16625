// The calls of the settings screen, with the params their records accept.
import { type Chamada, semVazios } from "./chamada";

const c = (metodo: string, params: unknown = null): Chamada => ({ metodo, params });

export type Empresa = {
  nome: string; designacao_comercial?: string; nif: string; endereco?: string; localidade?: string; provincia?: string;
  telefone?: string; email?: string; regime_iva?: string; rodape?: string; logo?: string | null; bancos?: { banco: string; iban: string }[];
};
export const empresaObter = () => c("empresa.obter");
export const empresaGuardar = (e: Empresa) => c("empresa.guardar", semVazios({ ...e, logo: e.logo ?? undefined }));

export type ArtigoBase = { referencia: string; descricao: string; familia?: string; preco: number; tipo?: string; unidade?: string; motivo_isencao?: string };
/** The school's starting catalogue: monthly fee and enrolment, VAT-exempt services (M21). */
export function baseEscola(propina: number, matricula: number): { familias: string[]; artigos: ArtigoBase[] } {
  const familia = FAMILIA_ESCOLA;
  const artigo = (referencia: string, descricao: string, preco: number, unidade?: string): ArtigoBase =>
    semVazios({ referencia, descricao, unidade, preco, familia, tipo: "S", motivo_isencao: "M21" });
  return { familias: [familia], artigos: [artigo("PROP", "Propina mensal", propina, "MES"), artigo("MATR", "Matrícula", matricula)] };
}
export const FAMILIA_ESCOLA = "Propinas e emolumentos";
export const modoDefinir = (modo: string, base?: { familias: string[]; artigos: ArtigoBase[] }) => c("modo.definir", semVazios({ modo, base }));
export const ramoDefinir = (ramo: string) => c("ramo.definir", { ramo });

export type LinhaTabela = { tabela: string; descricao: string; familia_id?: number; abreviatura?: string; percentagem?: number; codigo?: string };
export const tabelaGuardar = (t: LinhaTabela) => c("tabela.guardar", semVazios(t));

export const aparenciaGuardar = (cores: { paleta: string; marca: string; destaque: string }) => c("aparencia.guardar", { cores });

export const copias = () => c("sistema.copias");
export const copiaAgora = () => c("sistema.copiaAgora");
export const exportarCopia = () => c("sistema.backup");
export type CopiasCfg = { intervalo_horas: number; manter: number; pasta_externa: string; cifrar_externa: boolean; senha?: string };
export const copiasGuardar = (cfg: CopiasCfg) => c("sistema.copiasGuardar", semVazios({ ...cfg, senha: cfg.senha || undefined }));
export const restaurar = (metodo: "sistema.restaurar" | "setup.restaurar", ficheiro: string, senha?: string) =>
  c(metodo, semVazios({ ficheiro, senha: senha || undefined }));

export type EmailCfg = { servidor: string; porta: number; seguranca: "SSL" | "STARTTLS" | "NENHUMA"; utilizador: string; remetente: string; nome: string; copia: string; senha?: string };
export const emailConfig = () => c("email.config");
export const emailGuardar = (e: EmailCfg) => c("email.configGuardar", semVazios({ ...e, senha: e.senha || undefined }));
export const emailTestar = (para: string) => c("email.testar", { para });

export type Posto = { id?: number; descricao: string; armazem_id: number; serie_prefixo: string; opcoes: Record<string, unknown> };
export const postoObter = () => c("posto.obter");
export const postoGuardar = (p: Posto) => c("posto.guardar", semVazios({ ...p, id: p.id ?? undefined }));
export const postoSelecionar = (id: number) => c("posto.selecionar", { id });
export const impressaoEstado = () => c("impressao.estado");
export const impressaoTeste = () => c("impressao.teste");
export const impressaoGaveta = () => c("impressao.gaveta");
export const visorTeste = () => c("impressao.visorTeste");

export const redeEstado = () => c("rede.estado");
/** posto_id: which of the server's workstations a client workstation is. */
export type RedeCfg = { modo: "local" | "servidor" | "cliente"; porta: number; servidor: string; chave: string; web?: boolean; posto_id?: number };
export const redeGuardar = (r: RedeCfg) => c("rede.guardar", semVazios(r));
/** The workstations of the server the settings name, each with the tills already on it. */
export const redePostosServidor = (r: RedeCfg) => c("rede.postosServidor", semVazios({ ...r, modo: "cliente", posto_id: undefined }));
export const redeTestar = () => c("rede.testar");
export const webEstado = () => c("web.estado", { verificar: true });
export const webActivar = (nome: string) => c("web.activar", { nome });
export const webActivarProprio = (endereco: string, token: string) => c("web.activarProprio", { endereco, token });
export const webDesactivar = () => c("web.desactivar");
export const internetEstado = () => c("internet.estado");
export type InternetCfg = { proxy: string; utilizador: string; excepcoes: string; do_sistema: boolean; senha?: string };
export const internetGuardar = (i: InternetCfg) => c("internet.guardar", semVazios({ ...i, senha: i.senha || undefined }));
export const internetDiagnostico = () => c("internet.diagnostico");
