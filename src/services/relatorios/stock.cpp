// relatorios.stock (a warehouse's stock by situation), relatorios.rastreio
// (batch traceability), relatorios.fornecedores (purchases, payments and
// debts per supplier) and the group C income-tax rate.

#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "db/config.h"
#include "services/relatorios/regra_vendas.h"
#include "services/relatorios/relatorios.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// Today is bound as ?3 wherever the queries read the date. Stock dates may
// be date-times: their first ten characters are the day.
constexpr std::string_view kUltimaSaidaDia = "substr(s.ultima_saida, 1, 10)";

// The frame shared by four situations, which differ only in their condition. The condition is
// spliced in inside parentheses, so an OR in it cannot undo the tests on controla_stock and ativo.
// It becomes SQL text, so it must be built from constants and never from request values.
std::string sql_lista_stock(std::string_view condicao) {
  const std::string saida(kUltimaSaidaDia);
  // Articles without a stock row in the warehouse stay in, with quantity 0, and the warehouse name
  // is joined on ?1 so that they still show it. dias_sem_saida is NULL for an article that has
  // never gone out.
  return "SELECT a.referencia, a.descricao, u.abreviatura AS unidade, ar.nome AS armazem,"
         " COALESCE(s.quantidade, 0) AS quantidade, a.qtd_minima, a.qtd_maxima, a.custo_medio, a.preco1,"
         " CAST(ROUND(COALESCE(s.quantidade, 0) * a.custo_medio) AS INTEGER) AS valor_custo, s.ultima_entrada,"
         " s.ultima_saida, CAST(julianday(?3) - julianday(" + saida + ") AS INTEGER) AS dias_sem_saida"
         " FROM artigos a LEFT JOIN unidades u ON u.id = a.unidade_id"
         " LEFT JOIN stock s ON s.artigo_id = a.id AND s.armazem_id = ?1 LEFT JOIN armazens ar ON ar.id = ?1"
         " WHERE a.controla_stock = 1 AND a.ativo = 1 AND (" + std::string(condicao) + ") ORDER BY a.descricao";
}

// Turns the situation's name into a full statement in which ?1 is the warehouse, ?2 a number of
// days and ?3 today. relatorios_stock looks for ?3 in the text to decide how many values to bind,
// so a new statement that uses ?2 must also use ?3.
std::string sql_situacao_stock(std::string_view situacao) {
  if (situacao == "ruptura") return sql_lista_stock("COALESCE(s.quantidade, 0) <= 0");
  // Zero and below belong to "ruptura", so no article is in both lists. With a minimum of 5, a
  // quantity of 5 is listed here and a quantity of 0 is not.
  if (situacao == "minimo")
    return sql_lista_stock("COALESCE(s.quantidade, 0) > 0 AND COALESCE(s.quantidade, 0) <= a.qtd_minima");
  // A maximum of 0 means that none is set; without that test, every article in stock and without a
  // maximum would be listed.
  if (situacao == "excesso") return sql_lista_stock("a.qtd_maxima > 0 AND COALESCE(s.quantidade, 0) > a.qtd_maxima");
  // Stock on hand that has not gone out for at least ?2 days; with 30, a last exit exactly 30 days
  // ago is enough. Stock that never went out counts as well and needs its own test, since a NULL
  // date makes the comparison NULL.
  if (situacao == "parado")
    return sql_lista_stock("COALESCE(s.quantidade, 0) > 0 AND (s.ultima_saida IS NULL OR julianday(?3) - julianday(" +
                           std::string(kUltimaSaidaDia) + ") >= ?2)");
  // One row per batch, not per article. Batches past their date are included, because their
  // difference is negative: with ?2 at 30, both 10 days left and -5 are listed, the oldest date
  // first.
  if (situacao == "validade")
    return "SELECT a.referencia, a.descricao, ar.nome AS armazem, l.lote, l.validade, l.quantidade,"
           " CAST(julianday(l.validade) - julianday(?3) AS INTEGER) AS dias_validade,"
           " CAST(ROUND(l.quantidade * l.custo) AS INTEGER) AS valor_custo"
           " FROM lotes l JOIN artigos a ON a.id = l.artigo_id JOIN armazens ar ON ar.id = l.armazem_id"
           " WHERE l.armazem_id = ?1 AND l.quantidade > 0 AND l.validade IS NOT NULL"
           " AND julianday(l.validade) - julianday(?3) <= ?2 ORDER BY l.validade, a.descricao";
  // 'zzz' stands in for a missing family so that those articles sort after ordinary family names;
  // as NULL they would come first.
  if (situacao == "existencias")
    return "SELECT a.referencia, a.descricao, u.abreviatura AS unidade, f.descricao AS familia,"
           " COALESCE(s.quantidade, 0) AS quantidade, a.custo_medio, a.qtd_minima,"
           " CAST(ROUND(COALESCE(s.quantidade, 0) * a.custo_medio) AS INTEGER) AS valor_custo"
           " FROM artigos a LEFT JOIN stock s ON s.artigo_id = a.id AND s.armazem_id = ?1"
           " LEFT JOIN unidades u ON u.id = a.unidade_id LEFT JOIN familias f ON f.id = a.familia_id"
           " WHERE a.ativo = 1 AND a.controla_stock = 1 ORDER BY COALESCE(f.descricao, 'zzz'), a.descricao";
  // The inner join leaves out articles without a stock row. The profit subtracts the two rounded
  // values so that each row adds up: 0.5 units at price 4 and cost 3 show 2, 2 and 0, where
  // rounding only the difference would show 1.
  if (situacao == "previsao")
    return "SELECT a.referencia, a.descricao, u.abreviatura AS unidade, f.descricao AS familia, s.quantidade,"
           " a.custo_medio, a.preco1, CAST(ROUND(s.quantidade * a.custo_medio) AS INTEGER) AS valor_custo,"
           " CAST(ROUND(s.quantidade * a.preco1) AS INTEGER) AS valor_venda,"
           " CAST(ROUND(s.quantidade * a.preco1) AS INTEGER) - CAST(ROUND(s.quantidade * a.custo_medio) AS INTEGER)"
           " AS lucro FROM artigos a JOIN stock s ON s.artigo_id = a.id AND s.armazem_id = ?1"
           " LEFT JOIN unidades u ON u.id = a.unidade_id LEFT JOIN familias f ON f.id = a.familia_id"
           " WHERE a.ativo = 1 AND a.controla_stock = 1 AND s.quantidade > 0"
           " ORDER BY COALESCE(f.descricao, 'zzz'), a.descricao";
  // Unlike "existencias", this list also takes articles that do not control stock.
  if (situacao == "precos") {
    std::string pvp;
    // Writes the columns pvp1 to pvp4. Each ends in a comma because another column always follows
    // them in the SELECT.
    for (int n = 1; n <= 4; ++n) {
      const std::string k = std::to_string(n);
      // The tax is added to the net price: 1000 at 14 per cent gives 1140. Dividing by 100.0
      // matters, since a whole-number percentage over 100 would be an integer division and lose
      // the tax.
      pvp += " CAST(ROUND(a.preco" + k + " * (1 + t.percentagem / 100.0)) AS INTEGER) AS pvp" + k + ",";
    }
    // A promotion applies from its first day to its last, both included, and a missing start or
    // end leaves that side open. The dates are compared as text. valor_custo is a constant 0 here.
    return "SELECT a.referencia, a.descricao, u.abreviatura AS unidade, f.descricao AS familia,"
           " sf.descricao AS subfamilia, a.custo, t.percentagem AS taxa_pct, a.preco1," +
           pvp +
           " COALESCE(s.quantidade, 0) AS quantidade, 0 AS valor_custo,"
           " CASE WHEN a.promo_desconto > 0 AND COALESCE(a.promo_inicio, '') <= ?3"
           " AND (a.promo_fim IS NULL OR a.promo_fim = '' OR a.promo_fim >= ?3) THEN a.promo_desconto ELSE 0 END"
           " AS promo_atual FROM artigos a JOIN taxas_iva t ON t.id = a.taxa_iva_id"
           " LEFT JOIN unidades u ON u.id = a.unidade_id LEFT JOIN familias f ON f.id = a.familia_id"
           " LEFT JOIN subfamilias sf ON sf.id = a.subfamilia_id"
           " LEFT JOIN stock s ON s.artigo_id = a.id AND s.armazem_id = ?1"
           " WHERE a.ativo = 1 ORDER BY COALESCE(f.descricao, 'zzz'), COALESCE(sf.descricao, ''), a.descricao";
  }
  throw erro_msg("Situação de stock inválida.");
}

}  // namespace

Json relatorios_stock(EstadoApp& estado, const rpc::relatorios::StockIn& in) {
  exigir_permissao(estado, "relatorios.ver");
  // A session bound to a warehouse gets that one, whatever the request asks for. Otherwise the
  // requested warehouse applies, and failing that the one of posto_atual.
  auto armazem = armazem_da_sessao(estado);
  if (!armazem) armazem = in.armazem_id;
  if (!armazem) armazem = posto_atual(estado).armazem_id;
  const int64_t dias = in.dias.value_or(30);
  std::string sql = sql_situacao_stock(in.situacao);
  // A statement takes as many values as its highest parameter number.
  std::vector<db::Parametro> ps{*armazem, dias, hoje_iso()};
  if (in.limite) {
    // SQLite reads a negative LIMIT as no limit at all, so values below 1 are refused.
    if (*in.limite < 1) throw erro_msg("Limite inválido.");
    // With ?4 as the highest number all four values are bound, even for a statement that uses
    // neither ?2 nor ?3.
    sql += " LIMIT ?4";
    ps.push_back(*in.limite);
  } else if (sql.find("?3") == std::string::npos) {
    // Only "existencias" and "previsao" get here; they use ?1 alone, so the days and the date are
    // cut off. The vector only shrinks, so the nullptr filler is not used.
    ps.resize(1, nullptr);
  }
  return estado.pool.obter().linhas(sql, ps);
}

Json relatorios_rastreio(EstadoApp& estado, const rpc::relatorios::RastreioIn& in) {
  exigir_permissao(estado, "relatorios.ver");
  std::optional<std::string> padrao;
  if (auto lote = texto_opcional(in.lote)) padrao = "%" + *lote + "%";
  // A blank batch counts as none, so a request with neither filter is refused instead of listing
  // every batch. When both are given, both must match.
  if (!padrao && !in.artigo_id) throw erro_msg("Indique o lote ou o artigo a rastrear.");
  auto c = estado.pool.obter();
  // "validade IS NULL" is 0 or 1, which places batches without an expiry date after the dated ones
  // of the same article.
  Json lotes = c.linhas(
      "SELECT l.id, l.lote, l.data_fabrico, l.validade, l.quantidade AS saldo, l.custo,"
      " a.id AS artigo_id, a.referencia, a.descricao, ar.nome AS armazem"
      " FROM lotes l JOIN artigos a ON a.id = l.artigo_id JOIN armazens ar ON ar.id = l.armazem_id"
      " WHERE (?1 IS NULL OR l.lote LIKE ?1) AND (?2 IS NULL OR l.artigo_id = ?2)"
      " ORDER BY a.descricao, l.validade IS NULL, l.validade",
      {padrao, in.artigo_id});
  // One query per batch found. Documents are not filtered by state; the state is returned so that
  // the reader can tell them apart.
  for (auto& lote : lotes)
    lote["movimentos"] = c.linhas(
        "SELECT d.id, d.numero_doc, d.data_emissao, d.entidade_nome, d.entidade_nif, d.estado,"
        " t.descricao AS tipo, t.grupo, m.quantidade"
        " FROM lote_movimentos m JOIN documentos d ON d.id = m.documento_id"
        " JOIN tipos_documento t ON t.codigo = d.tipo_codigo WHERE m.lote_id = ?1 ORDER BY d.data_emissao, d.id",
        {lote["id"].get<int64_t>()});
  return lotes;
}

Json relatorios_fornecedores(EstadoApp& estado, const rpc::relatorios::FornecedorIn& in) {
  exigir_permissao(estado, "relatorios.ver");
  auto c = estado.pool.obter();
  Json r = Json::object();
  // Types marked as credit subtract from purchases and tax but still count as documents: a
  // purchase of 1000 and a credit of 200 give 800 over 2 docs. HAVING drops a supplier whose
  // purchases and payments both come to zero in the period.
  r["resumo"] = c.linhas(
      "SELECT e.id, e.nome, e.nif, e.telefone,"
      " SUM(CASE WHEN t.classe = 'COMPRA' THEN (CASE WHEN t.credito = 1 THEN -d.total ELSE d.total END) ELSE 0 END)"
      " AS compras,"
      " SUM(CASE WHEN t.classe = 'COMPRA' THEN (CASE WHEN t.credito = 1 THEN -d.total_iva ELSE d.total_iva END)"
      " ELSE 0 END) AS iva,"
      " SUM(CASE WHEN t.classe = 'PAGAMENTO' THEN d.total ELSE 0 END) AS pagamentos,"
      " COUNT(CASE WHEN t.classe = 'COMPRA' THEN 1 END) AS docs"
      " FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo JOIN entidades e ON e.id = d.entidade_id"
      " WHERE t.grupo = 'COMPRAS' AND d.estado <> 'A' AND d.data_emissao BETWEEN ?1 AND ?2"
      " AND (?3 IS NULL OR e.id = ?3) GROUP BY e.id HAVING compras <> 0 OR pagamentos <> 0 ORDER BY compras DESC",
      {in.de, in.ate, in.entidade_id});
  // What is owed now, without regard to the requested dates, so a supplier can appear here and be
  // absent from the summary. The id is what links the two lists.
  r["pendentes"] = c.linhas(
      "SELECT d.entidade_id AS id, SUM(d.valor_pendente) AS pendente"
      " FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo"
      " WHERE t.grupo = 'COMPRAS' AND d.estado = 'N' AND d.valor_pendente > 0 AND (?1 IS NULL OR d.entidade_id = ?1)"
      " GROUP BY d.entidade_id",
      {in.entidade_id});
  // Filled only when one supplier is asked for; otherwise an empty array keeps the result's shape
  // the same. Documents in state 'A' are listed here although the summary leaves them out.
  r["documentos"] = in.entidade_id
                        ? c.linhas("SELECT d.id, d.numero_doc, d.doc_externo, d.data_emissao, d.data_vencimento,"
                                   " t.descricao AS tipo, t.classe, d.total, d.total_iva, d.valor_pendente, d.estado,"
                                   " d.moeda, d.cambio FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo"
                                   " WHERE t.grupo = 'COMPRAS' AND d.entidade_id = ?1 AND d.data_emissao BETWEEN ?2 AND ?3"
                                   " ORDER BY d.data_emissao, d.id",
                                   {*in.entidade_id, in.de, in.ate})
                        : Json::array();
  return r;
}

Json relatorios_irt_c(EstadoApp& estado) {
  exigir_permissao(estado, "relatorios.ver");
  return Json{{"taxa", taxa_irt_grupo_c(estado.pool)}};
}

Json relatorios_irt_c_guardar(EstadoApp& estado, const rpc::relatorios::TaxaIn& in) {
  // Changing the rate takes a different permission from reading it.
  exigir_permissao(estado, "sistema.parametrizacao");
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  // The bounds match what taxa_irt_grupo_c accepts; a stored rate outside them would be read back
  // as the default 6.5.
  if (!(in.taxa >= 0 && in.taxa <= 100)) throw erro_msg("Taxa inválida.");
  db::gravar_config(estado.pool, "irt.grupo_c_taxa", decimal_curto(in.taxa));
  return nullptr;
}

}  // namespace mercalo::servicos
