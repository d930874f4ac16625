// The arithmetic of a receipt or supplier payment: what is settled, the
// withholding, the credit used and the money part.
import { arred } from "../../pos/venda";
import type { Retencao } from "./linhas";

export type Pendente = {
  id: number;
  numero_doc: string;
  total: number;
  valor_pendente: number;
  total_iva?: number | null;
  total_liquido?: number | null;
  total_retencao?: number | null;
};

export type Recibo = {
  /** Sum of the typed amounts. */
  A: number;
  /** Sum of what is open. */
  aberto: number;
  /** Credit the entity holds. */
  credito: number;
  /** Settled documents and their amounts. */
  liquidar: { documento_id: number; valor: number }[];
  /** Base of the chosen withholding and its calculated value. */
  base: number;
  calculado: number;
  /** Withheld value, credit used and money part. */
  W: number;
  C: number;
  M: number;
  /** Set when a settled document already carries its withholding. */
  nota: string | null;
};

export function calcularRecibo(p: {
  pendentes: Pendente[];
  valores: Record<number, number>;
  creditos: { credito_disponivel: number }[];
  compensar: number;
  retencao: Retencao | null;
  retido: number | null;
}): Recibo {
  const liquidar = p.pendentes
    .filter((d) => (p.valores[d.id] ?? 0) > 0)
    .map((d) => ({ documento_id: d.id, valor: p.valores[d.id] }));
  const A = liquidar.reduce((a, l) => a + l.valor, 0);
  const aberto = p.pendentes.reduce((a, d) => a + Number(d.valor_pendente), 0);
  const credito = p.creditos.reduce((a, c) => a + Number(c.credito_disponivel), 0);
  const liquidados = p.pendentes.filter((d) => (p.valores[d.id] ?? 0) > 0);
  const comRetencao = liquidados.filter((d) => Number(d.total_retencao) > 0);
  let base = 0;
  let calculado = 0;
  let W = 0;
  let nota: string | null = null;
  if (comRetencao.length) {
    if (p.retencao)
      nota = `${comRetencao.map((d) => d.numero_doc).join(", ")} já ${comRetencao.length === 1 ? "tem" : "têm"} a retenção na factura: não se repete no pagamento.`;
  } else if (p.retencao) {
    const r = p.retencao;
    base = liquidados.reduce((a, d) => {
      const X = Number(r.base === "IVA" ? d.total_iva : d.total_liquido) || 0;
      const razao = Number(d.total) > 0 ? p.valores[d.id] / Number(d.total) : 0;
      return a + arred(X * razao);
    }, 0);
    calculado = arred((base * Number(r.percentagem)) / 100);
    W = p.retido != null ? Math.min(p.retido, A) : calculado;
  }
  const C = Math.max(0, Math.min(p.compensar, credito, A - W));
  return { A, aberto, credito, liquidar, base, calculado, W, C, M: A - W - C, nota };
}
