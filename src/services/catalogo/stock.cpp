#include "services/catalogo/stock.h"

#include <cmath>
#include <utility>
#include <vector>

#include "auditoria/registo.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "rpc/tabela.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

constexpr double kDiferenca = 0.000001;

}  // namespace

RespostaJson stock_listar(EstadoApp& estado, const rpc::stock::StockFiltro& in) {
  sessao_obrigatoria(estado);
  const int64_t armazem = in.armazem_id.value_or(posto_atual(estado).armazem_id);
  const std::string padrao = "%" + std::string(aparar_unicode(in.q.value_or(""))) + "%";
  // Open customer orders (NE) reserve and open orders to suppliers (VNE) are
  // on order; an order without a warehouse counts for every warehouse. A
  // whole catalogue's rows are written as text straight from the statement.
  // The orders are read from the documents of those two types (CROSS JOIN
  // keeps that order): reading every line of every document by article first
  // cost a year's sales on each call.
  // The page of rows and the count and totals of the whole filter read the
  // same rows.
  const std::string linhas_do_filtro =
      "SELECT a.id, a.referencia, a.descricao, u.abreviatura AS unidade, a.qtd_minima, a.qtd_maxima, a.custo_medio, "
      "a.preco1, COALESCE(s.quantidade, 0) AS quantidade, "
      "CAST(ROUND(COALESCE(s.quantidade, 0) * a.custo_medio) AS INTEGER) AS valor_custo, "
      "s.ultima_entrada, s.ultima_saida, COALESCE(p.reservado, 0) AS reservado, "
      "COALESCE(p.encomendado, 0) AS encomendado, COALESCE(s.quantidade, 0) - COALESCE(p.reservado, 0) AS disponivel "
      "FROM artigos a LEFT JOIN unidades u ON u.id = a.unidade_id "
      "LEFT JOIN stock s ON s.artigo_id = a.id AND s.armazem_id = ?1 "
      "LEFT JOIN (SELECT l.artigo_id, "
      "SUM(CASE WHEN d.tipo_codigo = 'NE' THEN l.quantidade ELSE 0 END) AS reservado, "
      "SUM(CASE WHEN d.tipo_codigo = 'VNE' THEN l.quantidade ELSE 0 END) AS encomendado "
      "FROM documentos d CROSS JOIN documento_linhas l ON l.documento_id = d.id "
      "WHERE d.tipo_codigo IN ('NE', 'VNE') AND d.estado = 'N' AND (d.armazem_id = ?1 OR d.armazem_id IS NULL) "
      "AND l.artigo_id IS NOT NULL GROUP BY l.artigo_id) p ON p.artigo_id = a.id "
      "WHERE a.controla_stock = 1 AND a.ativo = 1 AND (a.descricao LIKE ?2 OR a.referencia LIKE ?2) "
      "AND (?3 = 0 OR COALESCE(s.quantidade, 0) <= a.qtd_minima)";
  const std::vector<db::Parametro> filtro = {armazem, padrao, in.abaixo_minimo.value_or(false)};
  std::string sql = linhas_do_filtro;
  std::vector<db::Parametro> ps = filtro;
  // Keyset paging: the next page starts after the values the one before ended
  // on, in the list's order (by description, equal descriptions by id), so a
  // change of that row meanwhile neither ends the list early nor repeats it.
  if (in.apos) {
    sql += " AND (a.descricao, a.id) > (?4, ?5)";
    ps.emplace_back(in.apos->descricao);
    ps.emplace_back(in.apos->id);
  }
  sql += " ORDER BY a.descricao, a.id";
  if (in.limite) {
    sql += " LIMIT ?" + std::to_string(ps.size() + 1);
    ps.emplace_back(*in.limite);
  }
  if (!in.resumo) return RespostaJson::de_texto(estado.pool.obter().linhas_texto(sql, ps).texto);

  // The rows with what the screen shows over the whole filter (both read in
  // one snapshot), whatever the page's size: the count, the stock's value
  // and how many rows have a reservation or are on order.
  auto leitura = db::iniciar_leitura(estado.pool);
  const Json totais = *leitura.linha(
      "SELECT COUNT(*) AS quantos, COALESCE(SUM(valor_custo), 0) AS valor_custo, "
      "COALESCE(SUM(reservado <> 0), 0) AS com_reserva, COALESCE(SUM(encomendado <> 0), 0) AS com_encomenda FROM (" +
          linhas_do_filtro + ")",
      filtro);
  std::string r = "{\"linhas\":" + leitura.linhas_texto(sql, ps).texto;
  for (const char* campo : {"quantos", "valor_custo", "com_reserva", "com_encomenda"})
    r += ",\"" + std::string(campo) + "\":" + json_compacto(totais[campo]);
  r += "}";
  return RespostaJson::de_texto(std::move(r));
}

Json stock_movimentos(EstadoApp& estado, const rpc::stock::MovFiltro& in) {
  sessao_obrigatoria(estado);
  return estado.pool.obter().linhas(
      "SELECT m.*, d.numero_doc, ar.nome AS armazem FROM movimentos_stock m "
      "LEFT JOIN documentos d ON d.id = m.documento_id LEFT JOIN armazens ar ON ar.id = m.armazem_id "
      "WHERE m.artigo_id = ?1 AND (?2 IS NULL OR m.armazem_id = ?2) "
      "ORDER BY m.data_hora DESC, m.id DESC LIMIT 500",
      {in.artigo_id, in.armazem_id});
}

Json stock_recalcular(EstadoApp& estado, const rpc::stock::RecalcIn& in) {
  exigir_permissao(estado, "stock.inventario");
  Json diferencas, lotes, stock_lotes;
  {
    auto c = estado.pool.obter();
    diferencas = c.linhas(
        "WITH somas AS (SELECT artigo_id, armazem_id, SUM(quantidade) AS soma FROM movimentos_stock "
        "GROUP BY artigo_id, armazem_id), "
        "chaves AS (SELECT artigo_id, armazem_id FROM somas UNION SELECT artigo_id, armazem_id FROM stock) "
        "SELECT k.artigo_id, k.armazem_id, a.referencia, a.descricao, ar.nome AS armazem, "
        "COALESCE(s.quantidade, 0) AS gravado, ROUND(COALESCE(m.soma, 0), 6) AS calculado "
        "FROM chaves k JOIN artigos a ON a.id = k.artigo_id LEFT JOIN armazens ar ON ar.id = k.armazem_id "
        "LEFT JOIN stock s ON s.artigo_id = k.artigo_id AND s.armazem_id = k.armazem_id "
        "LEFT JOIN somas m ON m.artigo_id = k.artigo_id AND m.armazem_id = k.armazem_id "
        "WHERE ABS(COALESCE(s.quantidade, 0) - COALESCE(m.soma, 0)) > 0.000001 "
        "ORDER BY a.descricao");
    lotes = c.linhas(
        "SELECT l.id, l.lote, a.referencia, a.descricao, l.quantidade AS gravado, "
        "ROUND(l.saldo_inicial + COALESCE(m.soma, 0), 6) AS calculado "
        "FROM lotes l JOIN artigos a ON a.id = l.artigo_id "
        "LEFT JOIN (SELECT lote_id, SUM(quantidade) AS soma FROM lote_movimentos GROUP BY lote_id) m "
        "ON m.lote_id = l.id "
        "WHERE ABS(l.quantidade - l.saldo_inicial - COALESCE(m.soma, 0)) > 0.000001 "
        "ORDER BY a.descricao, l.lote");
    // An article kept in batches holds in each warehouse what its batches
    // hold; the journals cannot tell which side is wrong, so this is only
    // reported (an inventory count sets both).
    stock_lotes = c.linhas(
        "WITH nos_lotes AS (SELECT artigo_id, armazem_id, SUM(quantidade) AS soma FROM lotes "
        "GROUP BY artigo_id, armazem_id), "
        "chaves AS (SELECT artigo_id, armazem_id FROM nos_lotes UNION SELECT artigo_id, armazem_id FROM stock) "
        "SELECT k.artigo_id, k.armazem_id, a.referencia, a.descricao, ar.nome AS armazem, "
        "COALESCE(s.quantidade, 0) AS gravado, ROUND(COALESCE(n.soma, 0), 6) AS calculado "
        "FROM chaves k JOIN artigos a ON a.id = k.artigo_id AND a.controla_lote = 1 "
        "LEFT JOIN armazens ar ON ar.id = k.armazem_id "
        "LEFT JOIN stock s ON s.artigo_id = k.artigo_id AND s.armazem_id = k.armazem_id "
        "LEFT JOIN nos_lotes n ON n.artigo_id = k.artigo_id AND n.armazem_id = k.armazem_id "
        "WHERE ABS(COALESCE(s.quantidade, 0) - COALESCE(n.soma, 0)) > 0.000001 "
        "ORDER BY a.descricao");
  }
  Json r = {{"diferencas", diferencas},       {"lotes", lotes},
            {"stock_lotes", stock_lotes},     {"aplicado", in.aplicar},
            {"saldos_corrigidos", 0}};
  if (!in.aplicar) return r;

  auto tx = db::iniciar_transacao(estado.pool);
  tx.executar(
      "INSERT INTO stock (artigo_id, armazem_id, quantidade) "
      "SELECT artigo_id, armazem_id, ROUND(SUM(quantidade), 6) FROM movimentos_stock WHERE true "
      "GROUP BY artigo_id, armazem_id "
      "ON CONFLICT(artigo_id, armazem_id) DO UPDATE SET quantidade = excluded.quantidade");
  tx.executar(
      "UPDATE stock SET quantidade = 0 WHERE NOT EXISTS (SELECT 1 FROM movimentos_stock m "
      "WHERE m.artigo_id = stock.artigo_id AND m.armazem_id = stock.armazem_id)");
  tx.executar(
      "UPDATE lotes SET quantidade = ROUND(saldo_inicial + COALESCE((SELECT SUM(quantidade) FROM lote_movimentos "
      "WHERE lote_id = lotes.id), 0), 6)");

  // The running balance of each article and warehouse, in order of date-time
  // then insertion.
  std::vector<std::pair<int64_t, double>> saldos;
  {
    auto st = tx.consultar(
        "SELECT id, saldo, ROUND(SUM(quantidade) OVER (PARTITION BY artigo_id, armazem_id ORDER BY data_hora, id "
        "ROWS UNBOUNDED PRECEDING), 6) FROM movimentos_stock");
    while (st.passo())
      if (std::abs(st.real(1) - st.real(2)) > kDiferenca) saldos.emplace_back(st.inteiro(0), st.real(2));
  }
  for (const auto& [id, saldo] : saldos)
    tx.executar("UPDATE movimentos_stock SET saldo = ? WHERE id = ?", {saldo, id});

  auditoria::gravar_auditoria_tx(
      tx, auditoria::linha_do_chamador(estado, "RECALCULO_STOCK",
                                       std::to_string(diferencas.size()) + " existência(s), " +
                                           std::to_string(lotes.size()) + " lote(s), " +
                                           std::to_string(saldos.size()) + " saldo(s) de movimentos"));
  tx.commit();
  r["saldos_corrigidos"] = saldos.size();
  return r;
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_stock(Tabela& t) {
  t.adicionar("stock.listar", com_registo(&servicos::stock_listar));
  t.adicionar("stock.movimentos", com_registo(&servicos::stock_movimentos));
  t.adicionar("stock.recalcular", com_registo(&servicos::stock_recalcular));
}

}  // namespace mercalo::rpc
