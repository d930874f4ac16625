import { contagem } from "../../util/formatos";
// The purchase suggestion: groups by supplier, their value and the lines of an order.

export type LinhaSugestao = {
  artigo_id: number;
  fornecedor_id: number | null;
  fornecedor: string | null;
  sugerido: number;
  custo: number;
};

export type Grupo = { fornecedor_id: number | null; fornecedor: string | null; linhas: LinhaSugestao[] };

/** Lines grouped by supplier in the order of first appearance; lines without one form one group. */
export function agrupar(linhas: LinhaSugestao[]): Grupo[] {
  const grupos = new Map<number | null, Grupo>();
  for (const l of linhas) {
    const chave = l.fornecedor_id ?? null;
    let g = grupos.get(chave);
    if (!g) grupos.set(chave, (g = { fornecedor_id: chave, fornecedor: l.fornecedor ?? null, linhas: [] }));
    g.linhas.push(l);
  }
  return [...grupos.values()];
}

/**
 * At most this many lines are drawn in each batch of the suggestion, and at
 * most this many cards begun: a batch is a few hundred elements (a card's
 * heading and table weigh about two lines), a screen and a half.
 */
export const LOTE_LINHAS = 40;
export const LOTE_CARTOES = 6;

/**
 * How many of the suggestion's lines (in the cards' order) are drawn after
 * `lotes` batches: each batch adds up to `porLote` lines and begins at most
 * `cartoesPorLote` cards (the rest of a card cut at the end of the batch
 * before goes on in it). A card costs its heading and table besides its
 * lines: a shop with hundreds of suppliers of a few lines each would have
 * hundreds of cards in a batch of lines alone.
 */
export function linhasEmLotes(grupos: Grupo[], lotes: number, porLote = LOTE_LINHAS, cartoesPorLote = LOTE_CARTOES): number {
  let total = 0, g = 0, dentro = 0;
  for (let lote = 0; lote < lotes && g < grupos.length; lote++) {
    let linhas = 0, cartoes = 0;
    while (g < grupos.length && linhas < porLote) {
      if (dentro === 0) {
        if (cartoes === cartoesPorLote) break;
        cartoes++;
      }
      const n = Math.min(porLote - linhas, grupos[g].linhas.length - dentro);
      linhas += n;
      dentro += n;
      if (dentro === grupos[g].linhas.length) {
        g++;
        dentro = 0;
      }
    }
    total += linhas;
  }
  return total;
}

/**
 * The cards to draw when the first `mostradas` lines of the suggestion are
 * drawn, with how many lines of each: the cards come in order, each full but
 * the last one reached.
 */
export function desenharGrupos(grupos: Grupo[], mostradas: number): [Grupo, number][] {
  const r: [Grupo, number][] = [];
  let resto = mostradas;
  for (const g of grupos) {
    if (resto <= 0) break;
    r.push([g, Math.min(resto, g.linhas.length)]);
    resto -= g.linhas.length;
  }
  return r;
}

/** A line's choice on the card: ticked or not, and the quantity typed (the suggestion when untouched). */
export type Escolha = { marcada: boolean; quantidade?: number };

const quantidadeDe = (l: LinhaSugestao, e?: Escolha): number => e?.quantidade ?? l.sugerido;

/** The group's value: round(quantity x cost) over the ticked lines. */
export const valorDoGrupo = (g: Grupo, escolhas: Map<number, Escolha>): number =>
  g.linhas.reduce((s, l) => {
    const e = escolhas.get(l.artigo_id);
    return e && !e.marcada ? s : s + Math.round(quantidadeDe(l, e) * l.custo);
  }, 0);

/** The order's lines (ticked, quantity above 0, the cost as price), or the sentence that stops it. */
export function linhasDaEncomenda(
  g: Grupo,
  escolhas: Map<number, Escolha>,
  fornecedor_id: number | null,
): { entidade_id: number; linhas: { artigo_id: number; quantidade: number; preco_unitario: number }[] } | string {
  const entidade = g.fornecedor_id ?? fornecedor_id;
  if (entidade == null) return "Escolha o fornecedor destas linhas.";
  const linhas = g.linhas
    .filter((l) => escolhas.get(l.artigo_id)?.marcada !== false && quantidadeDe(l, escolhas.get(l.artigo_id)) > 0)
    .map((l) => ({ artigo_id: l.artigo_id, quantidade: quantidadeDe(l, escolhas.get(l.artigo_id)), preco_unitario: l.custo }));
  return linhas.length === 0 ? "Nenhuma linha escolhida." : { entidade_id: entidade, linhas };
}

/** A day count typed in the parameters: 1 to 365, the default when not a number. */
export function lerDias(texto: string, omissao: number): number {
  const n = Math.trunc(Number(String(texto ?? "").trim()));
  if (String(texto ?? "").trim() === "" || !Number.isFinite(n)) return omissao;
  return Math.min(365, Math.max(1, n));
}

export const observacoesEncomenda = (dias: number, cobertura: number): string =>
  `Sugestão de encomenda (rotação de ${contagem(dias, "dia")}, cobertura de ${contagem(cobertura, "dia")})`;
