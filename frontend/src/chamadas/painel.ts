// The calls of the dashboard and the TV panel, with the params their records accept.
import { type Chamada } from "./chamada";
import { cent } from "./centimos";

const c = (metodo: string, params: unknown = null): Chamada => ({ metodo, params });

export const dashboard = () => c("dashboard");
export const inteligenciaPainel = () => c("inteligencia.painel");
export const top = (tipo: string, periodo: string, ordem: string) => c("relatorios.top", { tipo, periodo, ordem, n: 6 });
export const resumoConfig = () => c("inteligencia.resumoConfig");
export const resumoGuardar = (ativo: boolean, para: string, hora: number) => c("inteligencia.resumoGuardar", { ativo, para, hora });
export const resumoEnviar = () => c("inteligencia.resumoEnviar");
export const tvPainel = () => c("tv.painel");
export const tvMetas = () => c("tv.metas");
/** Goals per store id, in cêntimos (0 takes the goal off). */
export const tvMetasGuardar = (metas: Record<string, number>) =>
  c("tv.metasGuardar", { metas: Object.fromEntries(Object.entries(metas).map(([k, v]) => [k, cent(v)])) });
