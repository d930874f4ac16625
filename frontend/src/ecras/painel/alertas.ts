// "Alertas inteligentes": the title and detail of each kind of alert.
import { contagem, numero } from "../../util/formatos";

export type Alerta = { tipo: string; tom: string; n: number; valor: number; itens: any[]; extra?: any; ligacao?: string };
const nomes = (itens: any[], k: number) => itens.slice(0, k).map((i) => i.nome).join(", ");

/** Title and detail of an alert; amounts go through `m` (which hides them when asked). */
export function textoDoAlerta(al: Alerta, m: (c: number) => string): { titulo: string; detalhe?: string } {
  const itens = al.itens ?? [];
  const x = al.extra ?? {};
  switch (al.tipo) {
    case "abaixo_custo":
      return { titulo: contagem(al.n, "venda", "vendas") + " abaixo do custo", detalhe: `Últimos 7 dias · perda de ${m(al.valor)} · ${nomes(itens, 3)}` };
    case "caixa_diferenca":
      return {
        titulo: contagem(al.n, "fecho de caixa", "fechos de caixa") + " com diferença",
        detalhe: "Últimos 7 dias · " + itens.map((i) => `${i.nome}: ${i.valor < 0 ? "falta" : "sobra"} ${m(Math.abs(i.valor))}`).join(" · "),
      };
    case "anulacoes":
      return {
        titulo: contagem(al.n, "venda anulada", "vendas anuladas") + " esta semana",
        detalhe: `O habitual é ${numero(x.habitual ?? 0, 1)} por semana · ` + itens.map((i) => `${i.nome}: ${i.n}`).join(", "),
      };
    case "vendas_quebra":
      return { titulo: `Vendas da semana ${numero(Math.abs(x.variacao ?? 0), 1)}% abaixo do habitual`, detalhe: `${m(al.valor)} face a ${m(x.habitual ?? 0)} por semana` };
    case "margem_queda":
      return { titulo: `Margem a cair para ${numero(x.actual ?? 0, 1)}%`, detalhe: `Últimos 30 dias · nos 3 meses anteriores era ${numero(x.anterior ?? 0, 1)}%` };
    case "preco_abaixo_custo":
      return {
        titulo: contagem(al.n, "preço", "preços") + " de venda abaixo do custo",
        detalhe: itens.slice(0, 2).map((i) => `${i.nome}: ${m(i.valor)} (custo ${m(i.custo)})`).join(" · "),
      };
    case "devedores": {
      const i = itens[0];
      return {
        titulo: contagem(al.n, "cliente", "clientes") + " em atraso há mais de 30 dias",
        detalhe: `${m(al.valor)} no total` + (i ? ` · ${i.nome}: ${m(i.valor)}, ${contagem(i.dias, "dia")}` : ""),
      };
    }
    case "clientes_parados":
      return {
        titulo: `${al.n} ${al.n === 1 ? "bom cliente deixou" : "bons clientes deixaram"} de comprar`,
        detalhe: itens.slice(0, 2).map((i) => `${i.nome}: há ${contagem(i.dias, "dia")} (comprava de ${i.intervalo} em ${i.intervalo})`).join(" · "),
      };
    case "stock_parado":
      return { titulo: contagem(al.n, "artigo parado", "artigos parados") + " há 90 dias", detalhe: `${m(al.valor)} ao custo · ${nomes(itens, 3)}` };
    default:
      return { titulo: al.tipo };
  }
}
