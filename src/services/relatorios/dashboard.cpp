// dashboard: the figures of the home screen, one read query each.
#include "core/relogio.h"
#include "services/saft/achados_registados.h"
#include "services/relatorios/proformas_a_expirar.h"
#include "services/relatorios/regra_vendas.h"
#include "services/relatorios/relatorios.h"

namespace mercalo::servicos {

namespace {

// The first row of a query whose columns are all integers.
std::vector<int64_t> inteiros_do_painel(db::Executor& c, const std::string& sql, const std::vector<db::Parametro>& ps) {
  // NULL columns become 0. A query that returns no row gives an empty vector, so callers may index
  // the result only when the query is an aggregate without GROUP BY, which returns one row even
  // over no data.
  auto q = c.consultar(sql, ps);
  std::vector<int64_t> r;
  if (q.passo())
    for (int i = 0; i < q.colunas(); ++i) r.push_back(q.nulo(i) ? 0 : q.inteiro(i));
  return r;
}

}  // namespace

Json dashboard(EstadoApp& estado) {
  // Being signed in is enough; no particular permission is asked for.
  sessao_obrigatoria(estado);
  const auto armazem_sessao = armazem_da_sessao(estado);
  // Empty for a session bound to no warehouse, so the queries that append it then cover all of
  // them.
  const std::string loja = filtro_armazem(armazem_sessao);
  const std::string hoje = hoje_iso();
  // The first seven characters are year and month: "2026-03-17" gives "2026-03-01".
  const std::string inicio_mes = hoje.substr(0, 7) + "-01";
  const std::string s(SINAL_VENDA);
  const std::string vendas = " FROM documentos d WHERE " + std::string(REGRA_VENDAS);
  auto c = estado.pool.obter();
  Json r = Json::object();

  // The sign applies to the sum and not to the count: an invoice of 1000 and a credit note of 200
  // give 800 over 2 documents.
  auto hoje_q = inteiros_do_painel(c, "SELECT COALESCE(SUM(" + s + " * d.total), 0), COUNT(*)" + vendas +
                                          " AND d.data_emissao = ?1" + loja, {hoje});
  // Only the start of the month is bound, so a document dated after today counts as well.
  auto mes_q = inteiros_do_painel(c, "SELECT COALESCE(SUM(" + s + " * d.total), 0), COUNT(*), COALESCE(SUM(" + s +
                                         " * d.total_iva), 0)" + vendas + " AND d.data_emissao >= ?1" + loja,
                                  {inicio_mes});
  // Every figure over open documents in one pass over their partial index,
  // which holds each column read here: the open amounts are first summed by
  // type and due date, so the ageing works on one row per day, not per
  // document. What is owed both ways, the age of what customers owe, and the
  // purchases past due; the ageing columns are the dashboard's "antiguidade".
  Json abertas = *c.linha(
      "SELECT COALESCE(SUM(CASE WHEN x.grupo = 'VENDAS' THEN x.valor END), 0) AS a_receber,"
      " COALESCE(SUM(CASE WHEN x.grupo = 'COMPRAS' THEN x.valor END), 0) AS a_pagar,"
      " COALESCE(SUM(CASE WHEN x.grupo = 'VENDAS' AND x.dias <= 0 THEN x.valor END), 0) AS por_vencer,"
      " COALESCE(SUM(CASE WHEN x.grupo = 'VENDAS' AND x.dias BETWEEN 1 AND 30 THEN x.valor END), 0) AS d1_30,"
      " COALESCE(SUM(CASE WHEN x.grupo = 'VENDAS' AND x.dias BETWEEN 31 AND 60 THEN x.valor END), 0) AS d31_60,"
      " COALESCE(SUM(CASE WHEN x.grupo = 'VENDAS' AND x.dias BETWEEN 61 AND 90 THEN x.valor END), 0) AS d61_90,"
      " COALESCE(SUM(CASE WHEN x.grupo = 'VENDAS' AND x.dias > 90 THEN x.valor END), 0) AS mais_90,"
      " COALESCE(SUM(CASE WHEN x.grupo = 'VENDAS' AND x.dias > 0 THEN x.n END), 0) AS docs_vencidos,"
      " COALESCE(SUM(CASE WHEN x.grupo = 'COMPRAS' AND x.vencimento < ?1 THEN x.n END), 0) AS compras_vencidas,"
      " COALESCE(SUM(CASE WHEN x.grupo = 'COMPRAS' AND x.vencimento < ?1 THEN x.valor END), 0)"
      " AS valor_compras_vencidas"
      " FROM (SELECT t.grupo, g.vencimento, g.valor, g.n,"
      " CAST(julianday(?1) - julianday(g.vencimento) AS INTEGER) AS dias"
      " FROM (SELECT d.tipo_codigo, COALESCE(d.data_vencimento, d.data_emissao) AS vencimento,"
      " SUM(d.valor_pendente) AS valor, COUNT(*) AS n FROM documentos d"
      " WHERE d.estado = 'N' AND d.valor_pendente > 0" + loja +
          " GROUP BY d.tipo_codigo, d.data_vencimento, d.data_emissao) g"
          " JOIN tipos_documento t ON t.codigo = g.tipo_codigo) x",
      {hoje});
  // Moves a figure out of abertas and removes its key, so each key can be taken only once.
  auto tirar = [&abertas](const char* chave) {
    Json v = std::move(abertas[chave]);
    abertas.erase(chave);
    return v;
  };
  // Stock is counted for exactly one warehouse: the session's, or the one of posto_atual when the
  // session has none.
  const int64_t armazem_stock = armazem_sessao ? *armazem_sessao : posto_atual(estado).armazem_id;
  // The warehouse belongs in the join condition: an article with no stock row there still counts,
  // with quantity 0. In the WHERE it would drop out, though it is the emptiest of all. The minimum
  // itself already counts as low.
  r["stock_baixo"] = inteiros_do_painel(c,
                                        "SELECT COUNT(*) FROM artigos a LEFT JOIN stock s ON s.artigo_id = a.id"
                                        " AND s.armazem_id = ?1 WHERE a.ativo = 1 AND a.controla_stock = 1"
                                        " AND COALESCE(s.quantidade, 0) <= a.qtd_minima",
                                        {armazem_stock})[0];
  // Today and the 29 days before it. A day without sales has no row, so whoever draws the series
  // must fill the gaps.
  r["serie"] = c.linhas("SELECT d.data_emissao AS dia, SUM(" + s + " * d.total) AS total, COUNT(*) AS docs" + vendas +
                            " AND d.data_emissao >= date(?1, '-29 day')" + loja +
                            " GROUP BY d.data_emissao ORDER BY d.data_emissao",
                        {hoje});
  // Ranked by signed value, not by quantity. Grouping uses the reference and description written
  // on the lines, so an article whose description changed during the month can take two places.
  r["top_artigos"] = c.linhas("SELECT l.referencia, l.descricao, SUM(" + s + " * l.quantidade) AS quantidade, SUM(" + s +
                                  " * l.total) AS total FROM documento_linhas l JOIN documentos d ON d.id = l.documento_id"
                                  " WHERE " + std::string(REGRA_VENDAS) + " AND d.data_emissao >= ?1" + loja +
                                  " GROUP BY l.referencia, l.descricao ORDER BY total DESC LIMIT 8",
                              {inicio_mes});
  // There is no condition on the state, so documents in state 'A' appear too, with their state
  // beside them. The id settles the order of documents with the same date-time.
  r["ultimos"] = c.linhas("SELECT d.id, d.numero_doc, d.entidade_nome, d.total, d.data_hora, d.estado"
                          " FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo"
                          " WHERE t.classe IN ('VENDA', 'RECIBO')" + loja +
                              " ORDER BY d.data_hora DESC, d.id DESC LIMIT 8",
                          {});
  r["vendas_ontem"] = inteiros_do_painel(c, "SELECT COALESCE(SUM(" + s + " * d.total), 0)" + vendas +
                                                " AND d.data_emissao = date(?1, '-1 day')" + loja, {hoje})[0];
  // Compares like with like: the previous month only up to the same day. On 2026-03-17 that is 1
  // to 17 February. On 2026-03-31, '-1 month' gives 31 February, which SQLite turns into 3 March,
  // so min falls back to 28 February.
  r["vendas_mes_anterior"] =
      inteiros_do_painel(c, "SELECT COALESCE(SUM(" + s + " * d.total), 0)" + vendas +
                                " AND d.data_emissao >= date(?1, 'start of month', '-1 month')"
                                " AND d.data_emissao <= min(date(?1, '-1 month'), date(?1, 'start of month', '-1 day'))" +
                                loja, {hoje})[0];
  r["a_receber"] = tirar("a_receber");
  r["a_pagar"] = tirar("a_pagar");
  const Json compras_vencidas = tirar("compras_vencidas"), valor_compras_vencidas = tirar("valor_compras_vencidas");
  // The four keys taken above must be gone by now, because whatever is left becomes the ageing:
  // por_vencer, the four day ranges and docs_vencidos. A sale due today is 0 days old and falls in
  // por_vencer; one due 31 days ago falls in d31_60.
  r["antiguidade"] = std::move(abertas);
  // None of the queries from here on appends loja, so these figures cover all warehouses even for
  // a session bound to one.
  const int64_t proformas = inteiros_do_painel(c, std::string(SQL_PROFORMAS_A_EXPIRAR), {hoje})[0];
  // The first count is batches already past their date, the second those that expire from today up
  // to the article's own notice period: on 17 March with 30 days' notice, up to and including 16
  // April. Only active batches with quantity left count.
  auto lotes = inteiros_do_painel(
      c, "SELECT COUNT(CASE WHEN l.validade < ?1 THEN 1 END),"
         " COUNT(CASE WHEN l.validade >= ?1 AND l.validade <= date(?1, '+' || a.aviso_validade_dias || ' day') THEN 1 END)"
         " FROM lotes l JOIN artigos a ON a.id = l.artigo_id"
         " WHERE l.ativo = 1 AND l.quantidade > 0 AND l.validade IS NOT NULL AND l.validade <> ''",
      {hoje});
  auto fe = inteiros_do_painel(c, "SELECT COUNT(CASE WHEN estado IN ('PENDENTE', 'ENVIADO') THEN 1 END),"
                                  " COUNT(CASE WHEN estado = 'INVALIDO' THEN 1 END) FROM fe_envios", {});
  const std::string data_local = data_iso(agora_local());
  // Those tied to a row of matriculas are left out here, whatever that row's state; the next query
  // counts them when it is ACTIVA. The inner IS NOT NULL is essential: a single NULL in a NOT IN
  // list makes the condition true for no row, and the count would be 0.
  const int64_t avencas = inteiros_do_painel(
      c, "SELECT COUNT(*) FROM avencas WHERE ativo = 1 AND proxima <= ?1 AND (fim IS NULL OR fim = '' OR proxima <= fim)"
         " AND id NOT IN (SELECT avenca_id FROM matriculas WHERE avenca_id IS NOT NULL)",
      {data_local})[0];
  const int64_t propinas = inteiros_do_painel(
      c, "SELECT COUNT(*) FROM matriculas m JOIN avencas v ON v.id = m.avenca_id WHERE m.estado = 'ACTIVA'"
         " AND v.ativo = 1 AND v.proxima <= ?1 AND (v.fim IS NULL OR v.fim = '' OR v.proxima <= v.fim)",
      {data_local})[0];
  // Adds two counts: usable keys with at least 20 requests whose last use is over three hours old,
  // and active webhooks with three or more failures in a row. A key with fewer requests is not
  // reported, however long it has been silent.
  const int64_t integracoes = inteiros_do_painel(
      c, "SELECT (SELECT COUNT(*) FROM api_chaves WHERE ativa = 1 AND revogada_em IS NULL"
         " AND (IFNULL(expira_em, '') = '' OR expira_em >= ?1) AND pedidos >= 20 AND ultimo_uso < ?2)"
         " + (SELECT COUNT(*) FROM api_webhooks WHERE ativo = 1 AND falhas_seguidas >= 3)",
      {hoje, local_iso_de_ms(agora_ms() - 3 * 3600 * 1000)})[0];
  // What the program found done to its database by something else (its
  // schema, its audit log, its migrations' ledger): recorded for good, shown
  // here until an administrator acknowledges it.
  const int64_t alteracoes_fora = saft::achados_por_reconhecer(c);
  // Sums the payments, not the document totals, and only on FR, RC and RA, so these rows need not
  // add up to vendas_mes.
  r["por_modo"] = c.linhas(
      "SELECT m.descricao, SUM(p.valor) AS total FROM documento_pagamentos p JOIN documentos d ON d.id = p.documento_id"
      " JOIN modos_pagamento m ON m.codigo = p.modo_codigo WHERE d.estado = 'N' AND d.tipo_codigo IN ('FR', 'RC', 'RA')"
      " AND d.data_emissao >= ?1 GROUP BY m.codigo, m.descricao ORDER BY total DESC",
      {inicio_mes});

  r["vendas_hoje"] = hoje_q[0];
  r["docs_hoje"] = hoje_q[1];
  r["vendas_mes"] = mes_q[0];
  r["docs_mes"] = mes_q[1];
  r["iva_mes"] = mes_q[2];
  // Integer division drops the remainder: 1000 over 3 documents gives 333. The test avoids
  // dividing by zero in a month without sales.
  r["ticket_medio"] = mes_q[1] > 0 ? mes_q[0] / mes_q[1] : 0;
  r["alertas"] = Json{{"alteracoes_fora", alteracoes_fora}, {"avencas_por_facturar", avencas},
                      {"compras_vencidas", compras_vencidas},
                      {"fe_pendentes", fe[0]},             {"fe_rejeitadas", fe[1]},
                      {"integracoes_paradas", integracoes}, {"lotes_a_expirar", lotes[1]},
                      {"lotes_expirados", lotes[0]},       {"propinas_por_facturar", propinas},
                      {"proformas_a_expirar", proformas},  {"valor_compras_vencidas", valor_compras_vencidas}};
  return r;
}

}  // namespace mercalo::servicos
