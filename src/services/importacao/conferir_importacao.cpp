// The source's totals beside the database's after an import. It decides
// nothing: the screen shows both values and their difference.
#include "services/importacao/conferir_importacao.h"

#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/dinheiro.h"
#include "services/importacao/passo_tesouraria.h"

namespace mercalo::importacao {

namespace {

// One aggregate of the database as an integer, NULL read as 0.
int64_t valor_escalar(db::Executor& tx, std::string_view sql) { return tx.inteiro(sql).value_or(0); }

// A quantity as written in the list: null when it is not a finite number.
Json quantidade_conferida(double q) {
  // JSON has no form for NaN or infinity, so a sum that overflowed the double range has to become
  // null here.
  if (!std::isfinite(q)) return nullptr;
  // Negative zero compares equal to 0, so -0.0 also takes the first branch and leaves as plain
  // 0.0.
  return q == 0 ? 0.0 : q;  // no negative zero
}

// The two values may differ in JSON type: counts and money arrive as integers, stock quantities as
// doubles or null.
Json item_conferencia(const char* item, const char* unidade, Json doruna, Json doruna_novo) {
  return {{"item", item}, {"unidade", unidade}, {"doruna", std::move(doruna)}, {"doruna_novo", std::move(doruna_novo)}};
}

// The source's stock quantities: the stock rows, or the articles' own
// quantity when there is no stock row at all.
std::vector<double> quantidades_stock_origem(const ContextoImportacao& ctx) {
  // The choice between the two sources is made for the whole import: a single stock row is enough
  // for the articles' own quantities to be ignored, even if that row has no readable quantity.
  std::vector<double> r;
  const auto& stock = ctx.de("stock");
  if (!stock.empty()) {
    // A row with no readable number is skipped, not counted as 0, so an empty result means
    // "nothing to compare" and the caller leaves the check out.
    for (const LinhaOrigem& l : stock)
      if (auto q = numero_origem(l, {"QtdExistente", "Quantidade", "Stock", "Qtd"})) r.push_back(*q);
  } else {
    for (const LinhaOrigem& l : ctx.de("artigos"))
      if (auto q = numero_origem(l, {"QtdStock", "Stock"})) r.push_back(*q);
  }
  return r;
}

// Appends the document count and, when there are current account rows, the total still owed.
// Source rows without a document number do not enter the count.
void conferir_documentos_importados(ContextoImportacao& ctx, Json& lista) {
  std::vector<std::string> numeros;
  for (const LinhaOrigem& l : ctx.de("documentos"))
    if (auto n = texto_origem(l, {"RefDocumento", "NumDocumento"})) numeros.push_back(std::move(*n));
  // Holds the numbers of all documents flagged as imported, not just those written in this run.
  std::unordered_set<std::string> importados;
  db::Instrucao q = ctx.tx.consultar("SELECT numero_doc FROM documentos WHERE importado = 1");
  while (q.passo()) importados.insert(q.texto(0));
  // Each source number is looked up by itself, so repeats count on both sides: source numbers A,
  // A, B against a database with only A give 3 beside 2.
  int64_t encontrados = 0;
  for (const std::string& n : numeros) encontrados += importados.count(n);
  lista.push_back(item_conferencia("Documentos", "n", int64_t(numeros.size()), encontrados));

  const auto& conta_corrente = ctx.de("conta_corrente");
  if (conta_corrente.empty()) return;
  int64_t em_divida = 0;
  // Only positive amounts are debt; zero and credit balances are passed over instead of reducing
  // the total. Rows of 500, -200 and 0 give 500.
  for (const LinhaOrigem& l : conta_corrente)
    if (const int64_t v = centimos_origem(l, {"ValorFalta", "Pendente", "Saldo"}); v > 0)
      em_divida = soma_saturada(em_divida, v);
  // SUM over no rows is NULL in SQL, which valor_escalar turns into 0, so a missing debt still
  // shows as a number.
  lista.push_back(item_conferencia("Valores em dívida (conta corrente)", "kz", em_divida,
                                   valor_escalar(ctx.tx, "SELECT SUM(valor_pendente) FROM documentos WHERE importado = 1")));
}

}  // namespace

// Must run after the import steps, because the right-hand values come from the tables, read
// through ctx.tx, and from ctx.mapas. The order of the blocks is the order of the list.
Json conferir_importacao(ContextoImportacao& ctx) {
  const Opcoes& o = ctx.opcoes;
  Json lista = Json::array();

  // The source side counts every row read, the database side every article that carries an
  // id_origem, whichever import gave it.
  if (o.artigos && !ctx.de("artigos").empty())
    lista.push_back(item_conferencia("Artigos", "n", int64_t(ctx.de("artigos").size()),
                                     valor_escalar(ctx.tx, "SELECT COUNT(*) FROM artigos WHERE id_origem IS NOT NULL")));

  // Unlike the other checks, this one is not guarded by its own source rows, since the quantities
  // may come from the articles; the emptiness test comes after they are gathered.
  if (o.stock) {
    const std::vector<double> quantidades = quantidades_stock_origem(ctx);
    if (!quantidades.empty()) {
      double origem = 0;
      for (double q : quantidades) origem += q;
      // Restricted to articles with an id_origem, so the stock of articles created in the database
      // itself does not show up as a difference.
      const double novo = ctx.tx
                              .real("SELECT SUM(quantidade) FROM stock WHERE artigo_id IN (SELECT id FROM artigos "
                                    "WHERE id_origem IS NOT NULL)")
                              .value_or(0);
      lista.push_back(item_conferencia("Quantidade total em stock", "qtd", quantidade_conferida(origem),
                                       quantidade_conferida(novo)));
    }
  }

  // For customers and suppliers the right-hand value is the size of the id map, not a query, so it
  // depends on ctx.mapas being filled already.
  if (o.clientes && !ctx.de("clientes").empty())
    lista.push_back(item_conferencia("Clientes", "n", int64_t(ctx.de("clientes").size()),
                                     int64_t(ctx.mapas.clientes.size())));
  if (o.fornecedores && !ctx.de("fornecedores").empty())
    lista.push_back(item_conferencia("Fornecedores", "n", int64_t(ctx.de("fornecedores").size()),
                                     int64_t(ctx.mapas.fornecedores.size())));

  // Without document rows the debt check is skipped as well, even when current account rows exist.
  if (o.documentos && !ctx.de("documentos").empty()) conferir_documentos_importados(ctx, lista);

  if (o.tesouraria && !ctx.de("tes_movimentos").empty()) {
    // Signed balance: ENTRADA adds and any other type subtracts, so an entry of 1000 and an exit
    // of 300 give 700. Rows for which tipo_valor_movimento yields nothing are left out.
    int64_t saldo = 0;
    for (const LinhaOrigem& l : ctx.de("tes_movimentos"))
      if (auto tv = tipo_valor_movimento(l)) saldo = soma_saturada(saldo, tv->first == "ENTRADA" ? tv->second : -tv->second);
    // The CASE follows the same sign rule as the loop above; the two must change together.
    // Cancelled movements are excluded.
    lista.push_back(item_conferencia(
        "Saldo das contas de tesouraria", "kz", saldo,
        valor_escalar(ctx.tx,
                      "SELECT SUM(CASE WHEN tipo = 'ENTRADA' THEN valor ELSE -valor END) FROM movimentos_tesouraria "
                      "WHERE id_origem IS NOT NULL AND anulado = 0")));
  }

  if (o.rh && !ctx.de("rh_funcionarios").empty())
    lista.push_back(item_conferencia("Funcionários", "n", int64_t(ctx.de("rh_funcionarios").size()),
                                     valor_escalar(ctx.tx, "SELECT COUNT(*) FROM funcionarios WHERE id_origem IS NOT NULL")));
  return lista;
}

}  // namespace mercalo::importacao
