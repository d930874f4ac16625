// The sale of the point of sale as data: prices by level, line totals with
// discounts, the quick-cash buttons, reading "3*code", and the open sales
// kept in the browser per workstation and login.

export type Artigo = {
  id: number;
  descricao: string;
  referencia?: string;
  tipo?: string;
  taxa_pct: number;
  promo_atual?: number | null;
  custo_medio?: number | null;
  unidade?: string | null;
  controla_lote?: number | boolean;
  [k: string]: any;
};

export type Linha = {
  key: string;
  artigo: Artigo;
  quantidade: number;
  preco: number;
  pvp: number | null;
  desconto: number;
  descricao: string | null;
  manual: boolean;
  lote: string | null;
  regra: string | null;
};

export type DescGlobal = { tipo: "pct" | "valor"; valor: number } | null;
export type Cupao = { codigo: string; tipo: string; valor: number; descricao?: string | null };

export type Venda = {
  linhas: Linha[];
  selecionada: string | null;
  cliente: any | null;
  desc_global: DescGlobal;
  origem: { id: number; numero: string } | null;
  pin: string | null;
  cupao: Cupao | null;
  nome: string;
  /** Made when the sale starts and sent with its issue: the server issues one document per key. */
  chave: string;
};

export const MAX_VENDAS = 12;
export const vendaVazia = (): Venda => ({
  linhas: [], selecionada: null, cliente: null, desc_global: null, origem: null, pin: null, cupao: null, nome: "", chave: crypto.randomUUID(),
});

/** The one rounding of cêntimos: halves away from zero, as the server rounds. */
export const arred = (v: number): number => Math.sign(v) * Math.round(Math.abs(v));

/** Line discount d and global discount g taken one after the other, as one percentage. */
export const descontoCombinado = (d: number, g: number): number => 100 - ((100 - d) * (100 - g)) / 100;

/** The level whose net price is used: n when set, else 1. */
function nivelUsado(a: Artigo, nivel: number): number {
  const n = Math.min(4, Math.max(1, Math.trunc(nivel) || 1));
  return Number(a[`preco${n}`]) > 0 ? n : 1;
}

export const precoNivel = (a: Artigo, nivel: number): number => Number(a[`preco${nivelUsado(a, nivel)}`] ?? 0);

/** Unit price with VAT at a level: the stored pvp when it agrees with the net price, else computed. */
export function pvpNivel(a: Artigo, nivel: number): number {
  const n = nivelUsado(a, nivel);
  const p = Number(a[`preco${n}`] ?? 0);
  const pvp = a[`pvp${n}`];
  const taxa = Number(a.taxa_pct) || 0;
  if (pvp != null && arred((Number(pvp) * 100) / (100 + taxa)) === p) return Number(pvp);
  return arred(p * (1 + taxa / 100));
}

/** Unit price with VAT of a line. */
export const pvpLinha = (l: Linha): number => l.pvp ?? arred(l.preco * (1 + (Number(l.artigo.taxa_pct) || 0) / 100));

export type LinhaCalc = { bruto: number; desc: number; liquido: number; iva: number; total: number };
export type Totais = { linhas: LinhaCalc[]; bruto: number; desc: number; iva: number; total: number; itens: number; maiorDesconto: number };

/** Spreads an amount over values in order (last takes the rest, none above its value). */
export function repartir(m: number, valores: number[]): number[] {
  const soma = valores.reduce((a, b) => a + b, 0) || 1;
  let resta = m;
  return valores.map((v, i) => {
    let parte = i === valores.length - 1 ? resta : arred((m * v) / soma);
    parte = Math.max(0, Math.min(parte, v, resta));
    resta -= parte;
    return parte;
  });
}

export function totais(v: Pick<Venda, "linhas" | "desc_global">, precosComIva: boolean): Totais {
  const g = v.desc_global?.tipo === "pct" ? v.desc_global.valor : 0;
  const montante = v.desc_global?.tipo === "valor" ? v.desc_global.valor : 0;
  const comb = (d: number) => descontoCombinado(d, g);
  let linhas: LinhaCalc[];
  if (!precosComIva) {
    linhas = v.linhas.map((l) => {
      const bruto = arred(l.quantidade * l.preco);
      const desc = arred((bruto * comb(l.desconto)) / 100);
      return { bruto, desc, liquido: bruto - desc, iva: 0, total: 0 };
    });
    if (montante > 0) {
      const soma = linhas.reduce((a, l) => a + l.liquido, 0);
      repartir(Math.min(montante, soma), linhas.map((l) => l.liquido)).forEach((p, i) => {
        linhas[i].liquido -= p;
        linhas[i].desc += p;
      });
    }
    linhas.forEach((c, i) => {
      c.iva = arred((c.liquido * (Number(v.linhas[i].artigo.taxa_pct) || 0)) / 100);
      c.total = c.liquido + c.iva;
    });
  } else {
    const parc = v.linhas.map((l) => {
      const gross = arred(l.quantidade * pvpLinha(l));
      const discG = arred((gross * comb(l.desconto)) / 100);
      return { discG, total: gross - discG };
    });
    if (montante > 0) {
      const soma = parc.reduce((a, l) => a + l.total, 0);
      repartir(Math.min(montante, soma), parc.map((l) => l.total)).forEach((p, i) => {
        parc[i].total -= p;
        parc[i].discG += p;
      });
    }
    linhas = parc.map((p, i) => {
      const taxa = Number(v.linhas[i].artigo.taxa_pct) || 0;
      const iva = arred((p.total * taxa) / (100 + taxa));
      const desc = arred((p.discG * 100) / (100 + taxa));
      const liquido = p.total - iva;
      return { bruto: liquido + desc, desc, liquido, iva, total: p.total };
    });
  }
  const soma = (k: keyof LinhaCalc) => linhas.reduce((a, l) => a + l[k], 0);
  return {
    linhas,
    bruto: soma("bruto"),
    desc: soma("desc"),
    iva: soma("iva"),
    total: soma("total"),
    itens: v.linhas.reduce((a, l) => a + l.quantidade, 0),
    maiorDesconto: Math.max(0, ...linhas.map((l) => (l.bruto ? (l.desc * 100) / l.bruto : 0))),
  };
}

/** Combined discount of a line with the global percentage, for the figures sent to the display. */
export const descontoComIva = (t: Totais, v: Venda): number =>
  t.linhas.reduce((a, c, i) => a + arred(c.desc * (1 + (Number(v.linhas[i].artigo.taxa_pct) || 0) / 100)), 0);

/** "3*code" → multiplier 3; "2,5*code" → 2.5; otherwise 1. */
export function lerLeitura(texto: string): { multiplicador: number; codigo: string } {
  const t = texto.trim();
  const m = /^(\d+(?:[.,]\d+)?)\*(.+)$/.exec(t);
  if (m) {
    const n = Number(m[1].replace(",", "."));
    if (n > 0) return { multiplicador: n, codigo: m[2].trim() };
  }
  return { multiplicador: 1, codigo: t };
}

/** Quick-cash buttons for an amount due (cêntimos): up to six values at least B, ascending. */
export function botoesNumerario(b: number): number[] {
  if (b <= 0) return [];
  const kz = (v: number) => v * 100;
  const cands = [b, ...[500, 1000, 2000, 5000, 10000].map((m) => Math.ceil(b / kz(m)) * kz(m)), ...[500, 1000, 1500, 2000, 5000, 10000].map(kz)];
  return [...new Set(cands.filter((v) => v >= b))].sort((x, y) => x - y).slice(0, 6);
}

/** The keypad's text as a number: blanks dropped, "," as decimal mark when present. */
export function numeroTeclado(texto: string): number | null {
  let t = texto.replace(/\s+/g, "");
  if (t.includes(",")) t = t.replace(/\./g, "").replace(",", ".");
  if (t === "" || !/^\d*\.?\d*$/.test(t)) return null;
  const n = Number(t);
  return Number.isFinite(n) && n >= 0 ? n : null;
}

/** Whether a change passes without a supervisor. */
export function passaSemSupervisor(temPermissao: boolean, limite: number | undefined, desconto?: number): boolean {
  if (!temPermissao) return false;
  if (desconto === undefined || !limite || limite <= 0) return true;
  return desconto <= limite + 1e-9;
}

// --- Open sales: the live one and up to eleven snapshots.

export type Abertas = { abertas: (Venda | null)[]; atual: number };

/** Adds a new empty sale at the end; refuses a thirteenth. */
export function novaVenda(a: Abertas, actual: Venda): Abertas {
  if (a.abertas.length >= MAX_VENDAS) throw new Error("No máximo 12 vendas abertas ao mesmo tempo.");
  const abertas = a.abertas.slice();
  abertas[a.atual] = actual;
  abertas.push(null);
  return { abertas, atual: abertas.length - 1 };
}

/** Switches to sale k: the current one is kept when it has lines, else its slot goes. Returns the new live sale. */
export function mudarPara(a: Abertas, actual: Venda, k: number): { abertas: Abertas; viva: Venda } {
  if (k < 0 || k >= a.abertas.length || k === a.atual) return { abertas: a, viva: actual };
  const abertas = a.abertas.slice();
  abertas[a.atual] = actual;
  const viva = abertas[k] ?? vendaVazia();
  abertas[k] = null;
  let atual = k;
  if (actual.linhas.length === 0) {
    abertas.splice(a.atual, 1);
    if (a.atual < k) atual--;
  }
  return { abertas: { abertas, atual }, viva };
}

/** Closes the current sale: its slot goes when others are open, and a new empty sale is made current. */
export function fecharVenda(a: Abertas): Abertas {
  if (a.abertas.length <= 1) return { abertas: [null], atual: 0 };
  const abertas = a.abertas.filter((_, i) => i !== a.atual);
  abertas.push(null);
  return { abertas, atual: abertas.length - 1 };
}

export const outrasComLinhas = (a: Abertas): number => a.abertas.filter((v, i) => i !== a.atual && v && v.linhas.length).length;

// --- The browser's records (per workstation; the open sales per workstation and login).

export type LinhaGuardada = { artigo_id: number; quantidade: number; preco: number; pvp: number | null; desconto: number; descricao: string | null; lote: string | null; manual: boolean };
export type VendaGuardada = { linhas: LinhaGuardada[]; cliente: number | null; desc_global: DescGlobal; origem: Venda["origem"]; nome: string; cupao?: Cupao | null; chave?: string };

export const chaveCarrinho = (posto: number | null | undefined) => `mercalo.carrinho.${posto || 1}`;
export const chaveVendas = (posto: number | null | undefined, login: string) => `mercalo.pos.vendas.${posto || 1}.${login}`;

export function guardarVenda(v: Venda): VendaGuardada {
  return {
    linhas: v.linhas.map((l) => ({ artigo_id: l.artigo.id, quantidade: l.quantidade, preco: l.preco, pvp: l.pvp, desconto: l.desconto, descricao: l.descricao, lote: l.lote, manual: l.manual })),
    cliente: v.cliente && v.cliente.id !== 1 ? v.cliente.id : null,
    desc_global: v.desc_global,
    origem: v.origem,
    nome: v.nome,
    cupao: v.cupao,
    chave: v.chave,
  };
}

/** Writes the current sale and the other open sales (PINs never stored). */
export function gravarVendas(armaz: Storage, posto: number | null | undefined, login: string, a: Abertas, viva: Venda): void {
  if (viva.linhas.length) armaz.setItem(chaveCarrinho(posto), JSON.stringify(guardarVenda(viva)));
  else armaz.removeItem(chaveCarrinho(posto));
  if (outrasComLinhas(a) === 0) armaz.removeItem(chaveVendas(posto, login));
  else
    armaz.setItem(
      chaveVendas(posto, login),
      JSON.stringify({ abertas: a.abertas.map((v, i) => (i === a.atual || !v ? null : guardarVenda(v))), atual: a.atual }),
    );
}

/** What the payment dialog holds as it is keyed: the kind of document and the amounts typed. */
export type EstadoPagamento = { tipo: "FR" | "FT"; campos: Record<string, string>; usados: string[]; moeda: Record<string, string> };
/** The payment being keyed for the live sale (its key), kept until its dialog closes. */
export type PagamentoGuardado = EstadoPagamento & { chave: string };

export const chavePagamento = (posto: number | null | undefined) => `mercalo.pos.pagamento.${posto || 1}`;

/** Writes the payment being keyed, or forgets it (null). */
export function gravarPagamento(armaz: Storage, posto: number | null | undefined, p: PagamentoGuardado | null): void {
  if (p) armaz.setItem(chavePagamento(posto), JSON.stringify(p));
  else armaz.removeItem(chavePagamento(posto));
}

/** Rebuilds a stored sale with the articles fetched again; lines of missing articles are dropped. */
export function reconstruir(g: VendaGuardada, artigos: Map<number, Artigo>, cliente: any | null): { venda: Venda; perdidas: number } {
  let perdidas = 0;
  const linhas: Linha[] = [];
  for (const l of g.linhas ?? []) {
    const artigo = artigos.get(l.artigo_id);
    if (!artigo) {
      perdidas++;
      continue;
    }
    linhas.push({ key: novaChave(), artigo, quantidade: l.quantidade, preco: l.preco, pvp: l.pvp ?? null, desconto: l.desconto ?? 0, descricao: l.descricao ?? null, manual: !!l.manual, lote: l.lote ?? null, regra: null });
  }
  return { venda: { ...vendaVazia(), linhas, cliente, desc_global: g.desc_global ?? null, origem: g.origem ?? null, nome: g.nome ?? "", cupao: g.cupao ?? null, chave: g.chave || crypto.randomUUID() }, perdidas };
}

let contador = 0;
export const novaChave = (): string => `l${Date.now().toString(36)}${(contador++).toString(36)}${Math.random().toString(36).slice(2, 6)}`;

/** Adds an article: to an equal line (same article, not manual, same text) unless lines repeat. */
export function juntarArtigo(v: Venda, a: Artigo, q: number, opc: { repetir: boolean; nivel: number; descCliente: number; texto: string | null }): Venda {
  const linhas = v.linhas.slice();
  if (!opc.repetir) {
    const i = linhas.findIndex((l) => l.artigo.id === a.id && !l.manual && l.descricao === opc.texto);
    if (i >= 0) {
      linhas[i] = { ...linhas[i], quantidade: Math.round((linhas[i].quantidade + q) * 1000) / 1000 };
      return { ...v, linhas, selecionada: linhas[i].key };
    }
  }
  const l: Linha = {
    key: novaChave(), artigo: a, quantidade: Math.round(q * 1000) / 1000, preco: precoNivel(a, opc.nivel), pvp: pvpNivel(a, opc.nivel),
    desconto: Math.max(opc.descCliente || 0, Number(a.promo_atual) || 0), descricao: opc.texto, manual: false, lote: null, regra: null,
  };
  linhas.push(l);
  return { ...v, linhas, selecionada: l.key };
}
