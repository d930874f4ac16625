// Recurring contracts as data: periodicities, the monthly revenue, a service
// line from an article and the request the editor sends.
import type { AvencaGravar } from "../../chamadas/avencas";
import { arred } from "../../pos/venda";
import { centimos } from "../../util/formatos";

export const PERIODICIDADES: { codigo: string; rotulo: string; meses: number }[] = [
  { codigo: "MENSAL", rotulo: "Mensal", meses: 1 }, { codigo: "TRIMESTRAL", rotulo: "Trimestral", meses: 3 },
  { codigo: "SEMESTRAL", rotulo: "Semestral", meses: 6 }, { codigo: "ANUAL", rotulo: "Anual", meses: 12 },
];
const meses = (p: string): number => PERIODICIDADES.find((x) => x.codigo === p)?.meses ?? 1;

/** Revenue per month with VAT of the active contracts that have not ended. */
export const receitaMensal = (rows: { ativo: number | boolean; terminada?: number | boolean; valor: number; periodicidade: string }[]): number =>
  arred(rows.filter((r) => Number(r.ativo) && !Number(r.terminada)).reduce((a, r) => a + Number(r.valor) / meses(r.periodicidade), 0));

export type LinhaServico = { artigo_id: number; artigo: string; referencia: string; descricao: string; quantidade: string; preco: string; desconto: string };

export const linhaDeServico = (a: { id: number; descricao: string; referencia?: string }): LinhaServico => ({
  artigo_id: Number(a.id), artigo: a.descricao, referencia: a.referencia ?? "", descricao: `${a.descricao} — {periodo}`, quantidade: "1", preco: "", desconto: "0",
});

const numeroOuZero = (t: string): number => Number(String(t ?? "").replace(",", ".")) || 0;

export type AvencaForm = {
  id?: number; entidade: { id: number; nome?: string } | null; descricao: string; periodicidade: string; proxima: string; fim: string; prazo: string;
  observacoes: string; ativo?: number | boolean; linhas: LinhaServico[];
};

export function pedidoAvenca(f: AvencaForm): AvencaGravar {
  return {
    id: f.id, entidade_id: f.entidade!.id, descricao: f.descricao ?? "", periodicidade: f.periodicidade || "MENSAL", proxima: f.proxima,
    fim: f.fim, prazo: f.prazo, observacoes: f.observacoes, ativo: f.ativo === undefined ? true : !!Number(f.ativo),
    linhas: f.linhas.map((l) => ({
      artigo_id: l.artigo_id, descricao: l.descricao, quantidade: numeroOuZero(l.quantidade) || 1,
      preco: String(l.preco ?? "").trim() ? centimos(l.preco) : undefined, desconto: numeroOuZero(l.desconto),
    })),
  };
}

export const rotuloEmitir = (n: number): string => `Emitir ${n} ${n === 1 ? "avença" : "avenças"}`;
