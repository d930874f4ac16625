import { chamar } from "../transporte/chamar";
import { obterConsulta, useConsulta } from "./consultas";

export type Politica = { login_pin?: boolean; humano?: string | null; senha_min?: number; inatividade_min?: number };
const lerPolitica = () => chamar<Politica>("seguranca.politica");
export const usePolitica = () => useConsulta<Politica>(["politica"], lerPolitica, { frescoMs: 60_000 });
export const obterPolitica = () => obterConsulta<Politica>(["politica"], lerPolitica, 60_000);
