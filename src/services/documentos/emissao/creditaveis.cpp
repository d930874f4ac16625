/*
 * Builds the balance of an invoice in three queries: its own lines grouped by article, what credit
 * documents took from those articles, and the totals of both sides. The caller gets invoiced and
 * credited figures side by side and does the subtraction itself.
 */
#include "services/documentos/emissao/creditaveis.h"

#include "core/erro.h"

namespace mercalo::emissao {

Creditaveis linhas_creditaveis(db::Executor& c, int64_t documento_id) {
  Creditaveis r;
  auto linhas = c.consultar(
      "SELECT artigo_id, quantidade, total, preco_unitario, pvp_unitario, desconto_pct, descricao FROM "
      "documento_linhas\n"
      "WHERE documento_id = ? AND artigo_id IS NOT NULL ORDER BY linha",
      {documento_id});
  while (linhas.passo()) {
    // An article on several lines becomes one entry. The first line sets description, price and
    // discount, and later ones only add: 2 units and then 3 give 5 invoiced at the first line's
    // price.
    auto [it, nova] = r.artigos.try_emplace(linhas.inteiro(0));
    LinhaCreditavel& l = it->second;
    if (nova) {
      l.descricao = linhas.texto(6);
      l.preco_unitario = linhas.inteiro(3);
      l.pvp_unitario = linhas.inteiro_opt(4);
      l.desconto_pct = linhas.real_opt(5).value_or(0);
    }
    l.facturado += linhas.real(1);
    l.valor_facturado += linhas.inteiro(2);
  }

  auto creditos = c.consultar(
      "SELECT l.artigo_id, SUM(l.quantidade), SUM(l.total) FROM documento_linhas l\n"
      "JOIN documentos d ON d.id = l.documento_id JOIN tipos_documento t ON t.codigo = d.tipo_codigo\n"
      "WHERE d.doc_origem_id = ? AND t.credito = 1 AND d.estado <> 'A' AND l.artigo_id IS NOT NULL\n"
      "GROUP BY l.artigo_id",
      {documento_id});
  while (creditos.passo()) {
    auto it = r.artigos.find(creditos.inteiro(0));
    if (it == r.artigos.end()) continue;
    it->second.creditado += creditos.real_opt(1).value_or(0);
    it->second.valor_creditado += creditos.inteiro_opt(2).value_or(0);
  }

  // Totals come from the documents rather than from the map, so they include lines without an
  // article, which the sums above leave out.
  auto totais = c.consultar(
      "SELECT d.total, COALESCE((SELECT SUM(n.total) FROM documentos n JOIN tipos_documento t ON t.codigo = "
      "n.tipo_codigo\n"
      "WHERE n.doc_origem_id = d.id AND t.credito = 1 AND n.estado <> 'A'), 0)\n"
      "FROM documentos d WHERE d.id = ?",
      {documento_id});
  // Only this query reveals a missing invoice; for an unknown id the two before it simply return
  // no rows.
  if (!totais.passo()) throw Erro::db("o documento " + std::to_string(documento_id) + " não existe");
  r.total = totais.inteiro(0);
  r.creditado = totais.inteiro(1);
  return r;
}

}  // namespace mercalo::emissao
