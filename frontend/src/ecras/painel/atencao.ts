// "A sua atenção": which counts of the dashboard become rows, with their texts, routes and tones.

export type Tom = "perigo" | "destaque" | "neutro";
export type LinhaAtencao = { n: number; texto: string; valor?: number; rota: string; tom: Tom };

type Regra = [contar: (d: any) => number, singular: string, plural: string, rota: string, tom: Tom, valor?: (d: any) => number];

const VALIDADE = "/relatorios/stock?situacao=validade";
const FE = "/facturacao-electronica";
const a = (d: any) => d?.alertas ?? {};

/** The overdue buckets added. */
export const vencido = (ant: any): number => (ant ? (ant.d1_30 ?? 0) + (ant.d31_60 ?? 0) + (ant.d61_90 ?? 0) + (ant.mais_90 ?? 0) : 0);

const REGRAS: Regra[] = [
  [(d) => a(d).alteracoes_fora ?? 0, "alteração à base de dados feita fora do Mercalo: verifique a integridade", "alterações à base de dados feitas fora do Mercalo: verifique a integridade", "/configuracoes?aba=agt", "perigo"],
  [(d) => d?.antiguidade?.docs_vencidos ?? 0, "documento de cliente vencido", "documentos de clientes vencidos", "/avisos", "perigo", (d) => vencido(d?.antiguidade)],
  [(d) => a(d).compras_vencidas ?? 0, "pagamento a fornecedor em atraso", "pagamentos a fornecedores em atraso", "/contas/pagar", "perigo", (d) => a(d).valor_compras_vencidas ?? 0],
  [(d) => a(d).integracoes_paradas ?? 0, "integração sem sincronizar há mais de 3 horas", "integrações sem sincronizar há mais de 3 horas", "/integracoes", "perigo"],
  [(d) => a(d).fe_rejeitadas ?? 0, "factura rejeitada pela AGT", "facturas rejeitadas pela AGT", FE, "perigo"],
  [(d) => a(d).lotes_expirados ?? 0, "lote expirado ainda com stock", "lotes expirados ainda com stock", VALIDADE, "perigo"],
  [(d) => a(d).fe_pendentes ?? 0, "factura por validar na AGT", "facturas por validar na AGT", FE, "destaque"],
  [(d) => a(d).propinas_por_facturar ?? 0, "aluno com propinas por facturar", "alunos com propinas por facturar", "/escola", "destaque"],
  [(d) => a(d).avencas_por_facturar ?? 0, "avença por facturar", "avenças por facturar", "/avencas", "destaque"],
  [(d) => d?.stock_baixo ?? 0, "artigo no mínimo ou abaixo", "artigos no mínimo ou abaixo", "/stock", "destaque"],
  [(d) => a(d).lotes_a_expirar ?? 0, "lote perto da validade", "lotes perto da validade", VALIDADE, "destaque"],
  [(d) => a(d).proformas_a_expirar ?? 0, "proforma ou orçamento expira em 7 dias", "proformas e orçamentos expiram em 7 dias", "/documentos?grupo=VENDAS", "neutro"],
];

/** The rows whose count is above 0, in the table's order. */
export function linhasDeAtencao(d: any): LinhaAtencao[] {
  return REGRAS.flatMap(([contar, sing, plur, rota, tom, valor]) => {
    const n = contar(d);
    if (!(n > 0)) return [];
    const l: LinhaAtencao = { n, texto: `${n} ${n === 1 ? sing : plur}`, rota, tom };
    if (valor) l.valor = valor(d);
    return [l];
  });
}
