// The calls of the report screens, the SAF-T files, the accounting export,
// electronic invoicing and the signature keys, with the params their records accept.
import { type Chamada, semVazios } from "./chamada";

const c = (metodo: string, params: unknown = null): Chamada => ({ metodo, params });

export type Canal = "balcao" | "api";
/** `primeiras`: only that many rows of the grouping, the others summed into one (see `RelatorioCortado`). */
export type FiltroVendas = {
  de: string; ate: string; agrupar: string; entidade_id?: number; armazem_id?: number; canal?: Canal; primeiras?: number;
};
/** The answer with `primeiras`: the first rows, and the others summed with their count in `linhas` (null when none is left). */
export type RelatorioCortado<L> = { linhas: L[]; restantes: (Partial<L> & { linhas: number }) | null };
export const vendas = (f: FiltroVendas) => c("relatorios.vendas", semVazios(f));
export const sintese = (ano: number, armazem_id?: number, canal?: Canal) => c("relatorios.sintese", semVazios({ ano, armazem_id, canal }));
export const irtC = () => c("relatorios.irtC");
export const irtCGuardar = (taxa: number) => c("relatorios.irtCGuardar", { taxa });

export const saftExportar = (de: string, ate: string) => c("saft.exportar", { de, ate });
export const saftCompras = (de: string, ate: string) => c("saft.exportarCompras", { de, ate });
export const saftEstado = (de: string, ate: string) => c("saft.exportarEstado", { de, ate });
export const saftInventario = (ano: number) => c("saft.inventario", { ano });

/** A warehouse's stock situation; with `limite`, only its first rows (drawn while the whole comes). */
export const stock = (situacao: string, armazem_id: number | null, dias?: number, limite?: number) =>
  c("relatorios.stock", semVazios({ situacao, armazem_id, dias, limite }));
export const rastreio = (lote: string | null, artigo_id: number | null) => c("relatorios.rastreio", { lote, artigo_id });
export const fornecedores = (de: string, ate: string, entidade_id?: number) => c("relatorios.fornecedores", semVazios({ de, ate, entidade_id }));

export const lancamentos = (de: string, ate: string) => c("contabilidade.lancamentos", { de, ate });
export const contas = () => c("contabilidade.contas");
export const contasGuardar = (mapa: Record<string, string>) => c("contabilidade.contasGuardar", mapa);

/** One row of `fe.envios`: a document's submission to the e-invoicing service. */
export type Envio = {
  documento_id: number; numero_doc: string; data_emissao: string; corrige?: string | null; entidade_nome?: string; total: number;
  estado: string; request_id?: string | null; erros?: string | null; tentativas: number; enviado_em?: string | null;
};
export const feEstado = () => c("fe.estado");
export const feEnvios = (estado: string | null) => c("fe.envios", { estado });
export const feProcessar = () => c("fe.processar");
export const feReenviar = (documento_id: number) => c("fe.reenviar", { documento_id });
export const feCorrigir = (rejeitado_id: number, numero_novo: string) => c("fe.corrigir", { rejeitado_id, numero_novo });
export type FeConfig = {
  ativo: boolean; ambiente: string; utilizador: string; senha: string | null; numero_validacao: string; produto: string;
  estabelecimento: string; chave_software: string | null; chave_contribuinte: string | null;
};
export const feGuardar = (cfg: FeConfig) => c("fe.guardar", cfg);
export const feListarSeries = () => c("fe.listarSeries");
export const feSolicitarSerie = (tipo: string, ano: number, contingencia: boolean) => c("fe.solicitarSerie", { tipo, ano, contingencia });

export const agtInfo = () => c("agt.info");
export const agtGuardarCertificado = (certificado: string) => c("agt.guardarCertificado", { certificado });
export const agtImportarChave = (pem: string) => c("agt.importarChave", { pem });
export const agtVerificar = () => c("agt.verificarIntegridade");
/** Acknowledges the findings recorded up to the audit row `ate` (the newest the check showed). */
export const agtReconhecerAchados = (ate: number) => c("agt.reconhecerAchados", { ate });
