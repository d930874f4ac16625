// Cached lookup queries shared by the screens.
import { chamar } from "../transporte/chamar";
import { useConsulta } from "./consultas";
import { sessao } from "./sessao";

export const useTabelas = () => useConsulta<any>(["tabelas"], () => chamar("tabelas"), { frescoMs: 60_000 });
export const useEmpresa = () => useConsulta<any>(["empresa"], () => chamar("empresa.obter"), { frescoMs: 300_000 });
export const useMoedas = () => useConsulta<any>(["moedas"], () => chamar("moedas.listar"), { frescoMs: 300_000 });
export function usePerfil() {
  const s = sessao.value;
  return useConsulta<any>(["perfil", s?.id], () => chamar("auth.perfil"), {
    frescoMs: 600_000,
    activa: !!s && !s.bloqueada && !s.mudar_senha,
  });
}
/** A 58 mm receipt printer is in use on this workstation. */
export const talao58 = (tabelas: any): boolean => Number(tabelas?.posto?.opcoes?.talao_mm ?? tabelas?.talao_mm) === 58;
