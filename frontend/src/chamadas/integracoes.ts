// The calls of the integration API screen: the server, keys, webhooks and the request log.
import { type Chamada, semVazios } from "./chamada";

const c = (metodo: string, params: unknown = null): Chamada => ({ metodo, params });

export const apiEstado = () => c("api.estado");
export type ApiConfig = { ativo: boolean; porta: number; rede: boolean; cf_equipa: string; cf_aud: string };
export const apiGuardar = (a: ApiConfig) => c("api.guardar", a);

export type ChaveEditada = {
  id?: number; nome: string; utilizador_id: number; posto_id: number | null; permissoes: string[]; ips: string;
  limite_minuto: number; expira_em: string; ativa: boolean;
};
const chave = (k: ChaveEditada) => semVazios({ ...k, ips: k.ips.trim() || null, expira_em: k.expira_em || null });
export const apiChaveCriar = (k: ChaveEditada) => c("api.chaveCriar", chave({ ...k, id: undefined }));
export const apiChaveGuardar = (k: ChaveEditada) => c("api.chaveGuardar", chave(k));
export const apiChaveRenovar = (id: number) => c("api.chaveRenovar", { id });
export const apiChaveRevogar = (id: number) => c("api.chaveRevogar", { id });

export const apiWebhooks = () => c("api.webhooks");
export const apiWebhookGuardar = (w: { id?: number; nome: string; url: string; eventos: string[]; ativo: boolean }) => c("api.webhookGuardar", semVazios(w));
export const apiWebhookTestar = (id: number) => c("api.webhookTestar", { id });
export const apiWebhookSegredo = (id: number) => c("api.webhookSegredo", { id });
export const apiWebhookApagar = (id: number) => c("api.webhookApagar", { id });
export const apiEntregaReenviar = (id: number) => c("api.entregaReenviar", { id });
export const apiPedidos = (chave_id: number | null, erros: boolean) => c("api.pedidos", { chave_id, erros, limite: 300 });
