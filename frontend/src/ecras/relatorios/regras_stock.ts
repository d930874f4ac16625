import { contagem } from "../../util/formatos";
// The rules of the stock, batch and supplier reports: the situations, the
// price-list margin, the expiry badge, the days field, the stock sums and the batch sums.

export const SITUACOES = [
  { id: "existencias", rotulo: "Existências", texto: "Lista de stock do armazém por família, valorizada ao custo médio" },
  { id: "ruptura", rotulo: "Ruptura", texto: "Artigos com existência igual ou inferior a zero" },
  { id: "minimo", rotulo: "Abaixo do mínimo", texto: "Ainda há stock, mas já abaixo da quantidade mínima" },
  { id: "excesso", rotulo: "Excesso", texto: "Existência acima da quantidade máxima definida" },
  { id: "validade", rotulo: "Validade", texto: "Lotes a expirar dentro do prazo indicado" },
  { id: "parado", rotulo: "Sem saída", texto: "Artigos com stock que não têm saída há muito tempo" },
  { id: "precos", rotulo: "Lista de preços", texto: "Preços de venda com IVA de todos os artigos activos, por família" },
  { id: "previsao", rotulo: "Previsão de venda", texto: "Stock existente ao custo e ao preço de venda (PVP 1 sem IVA), com o lucro previsto" },
];
export const situacaoDe = (id: string | null) => SITUACOES.find((s) => s.id === id) ?? SITUACOES[1];

/** The margin of a price-list row in %: none without a cost above 0 or a price. */
export function margem(preco1: number | null | undefined, custo: number | null | undefined): number | null {
  if (!custo || custo <= 0 || preco1 === null || preco1 === undefined) return null;
  return ((preco1 - custo) / custo) * 100;
}

/** The badge of a batch's days to expiry: danger once expired, accent up to 15 days, neutral beyond. */
export function badgeValidade(dias: number): { tom: "perigo" | "destaque" | "neutro"; texto: string } {
  if (dias < 0) return { tom: "perigo", texto: `expirou há ${contagem(-dias, "dia")}` };
  return { tom: dias <= 15 ? "destaque" : "neutro", texto: contagem(dias, "dia") };
}

/**
 * The sums a situation shows (none in the price list; the sale value and the
 * profit only in the forecast), in one pass over its rows: they come in the
 * same moment as a whole shop's hundred thousand rows.
 */
export function somasStock(situacao: string, linhas: readonly Record<string, unknown>[]): { valor_custo: number; valor_venda: number; lucro: number } {
  let valor_custo = 0;
  let valor_venda = 0;
  let lucro = 0;
  if (situacao === "precos") return { valor_custo, valor_venda, lucro };
  const previsao = situacao === "previsao";
  for (let i = 0; i < linhas.length; i++) {
    const l = linhas[i];
    valor_custo += Number(l.valor_custo) || 0;
    if (!previsao) continue;
    valor_venda += Number(l.valor_venda) || 0;
    lucro += Number(l.lucro) || 0;
  }
  return { valor_custo, valor_venda, lucro };
}

/** The days field: digits only; not a number gives 0. */
export const lerDias = (texto: string): number => Number(texto.replace(/\D/g, "")) || 0;

/** A batch's movements summed: what came in, what went out (shown positive) and the balance. */
export function somasLote(movimentos: { quantidade: number }[]): { entradas: number; saidas: number; saldo: number } {
  let entradas = 0;
  let saidas = 0;
  for (const m of movimentos) (m.quantidade > 0 ? (entradas += m.quantidade) : (saidas -= m.quantidade));
  return { entradas, saidas, saldo: entradas - saidas };
}
