// The calls of the about screen: the installation's facts and the updates.
import { type Chamada, semVazios } from "./chamada";

const c = (metodo: string, params: unknown = null): Chamada => ({ metodo, params });

export const sistemaInfo = () => c("sistema.info");
export const atualizacaoEstado = () => c("atualizacao.estado");
export const atualizacaoGuardar = (fonte: string, chave_publica?: string) =>
  c("atualizacao.guardar", semVazios({ fonte, chave_publica }));
export const atualizacaoVerificar = () => c("atualizacao.verificar");
export const atualizacaoDescarregar = () => c("atualizacao.descarregar");
export const atualizacaoInstalar = (ficheiro: string) => c("atualizacao.instalar", { ficheiro });
