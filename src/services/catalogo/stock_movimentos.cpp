/*
 * Keeps stored balances and their journals in step. movimentar_stock writes an article's warehouse
 * balance with a row in movimentos_stock; entrada_lote and saida_lotes write a batch's balance
 * with a row in lote_movimentos. The two levels are separate: none of these functions calls
 * another, so moving an article kept in batches takes one call for each level. Entries are
 * journalled positive and exits negative, because stock_recalcular rebuilds the balances by
 * summing those rows. Balances are read first and written later, so the whole sequence depends on
 * the caller's write transaction.
 */
#include "services/catalogo/stock_movimentos.h"

#include <algorithm>
#include <cmath>

#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/texto.h"
#include "services/documentos/emissao/textos.h"

namespace mercalo::servicos {

double ler_stock(db::Executor& tx, int64_t artigo_id, int64_t armazem_id) {
  return tx.real("SELECT quantidade FROM stock WHERE artigo_id = ? AND armazem_id = ?", {artigo_id, armazem_id})
      .value_or(0.0);
}

namespace {

constexpr const char* kSemLinhas = "no rows returned by a query that expected to return at least one row";

// The weighted average after an entry of `q` at unit cost `c` onto `e` units
// (over all warehouses) averaging `m`.
int64_t custo_medio_apos_entrada(double e, int64_t m, double q, int64_t c) {
  // Clamping a negative total to zero keeps units already sold from distorting the average. With
  // 10 units averaging 200 and 5 entering at 260, the result is (2000 + 1300) / 15 = 220; with -3
  // in stock, the same entry simply gives 260.
  const double base = std::max(e, 0.0);
  if (base + q > 0) return arredondar_centimos((base * double(m) + q * double(c)) / (base + q));
  return c;
}

}  // namespace

double movimentar_stock(db::Executor& tx, std::optional<int64_t> custo, std::string_view descricao,
                        const std::string& data_hora, int64_t artigo_id, int64_t armazem_id, double quantidade,
                        std::optional<int64_t> documento_id, bool permite_negativo) {
  // The warehouse's balance and the article's average cost in one read.
  double saldo = 0;
  int64_t medio = 0;
  {
    // A missing stock row reads as 0.0, but a missing article yields no row at all, so an unknown
    // id fails here before anything is written.
    auto st = tx.consultar(
        "SELECT COALESCE((SELECT quantidade FROM stock WHERE artigo_id = ?1 AND armazem_id = ?2), 0.0), custo_medio "
        "FROM artigos WHERE id = ?1",
        {artigo_id, armazem_id});
    if (!st.passo()) throw Erro::db(kSemLinhas);
    saldo = st.real(0);
    medio = st.inteiro(1);
  }
  // The value that comes out of this check is the one tested, stored, journalled and returned
  // below, so the four cannot differ.
  const double novo = exigir_quantidade(saldo + quantidade,
                                       "Quantidade em stock inválida para \"" + std::string(descricao) + "\".");
  // Only exits are refused. An entry of 3 onto -5 leaves -2 and is accepted, since it improves the
  // balance. The tolerance lets a binary residue such as -3e-17 count as zero.
  if (quantidade < 0 && novo < -kTolerancia && !permite_negativo)
    throw erro_msg("Stock insuficiente para \"" + std::string(descricao) + "\": existência " + decimal_curto(saldo) +
                   ", pedido " + decimal_curto(-quantidade) + ".");

  // This sum must run before the stock row is written, or the entering units would be counted
  // twice in the average. It spans the warehouses, so -4 in one and 10 in another weigh as 6.
  // Exits, zero quantities and entries without a cost leave both cost columns alone.
  if (quantidade > 0 && custo) {
    const double existente =
        tx.real("SELECT COALESCE(SUM(quantidade), 0.0) FROM stock WHERE artigo_id = ?", {artigo_id}).value_or(0.0);
    medio = custo_medio_apos_entrada(existente, medio, quantidade, *custo);
    tx.executar("UPDATE artigos SET custo = ?, custo_medio = ? WHERE id = ?", {*custo, medio, artigo_id});
  }

  // Just one of the two dates is filled; the other stays null and COALESCE in the upsert then
  // keeps the stored date. A zero quantity counts as an entry.
  std::optional<std::string> entrada, saida;
  (quantidade >= 0 ? entrada : saida) = data_hora;
  // The upsert stores the finished balance, not a difference, so it would overwrite any change
  // made to the row since the read above.
  tx.executar(
      "INSERT INTO stock (artigo_id, armazem_id, quantidade, ultima_entrada, ultima_saida) VALUES (?1, ?2, ?3, ?4, ?5)\n"
      "ON CONFLICT(artigo_id, armazem_id) DO UPDATE SET quantidade = ?3,\n"
      "ultima_entrada = COALESCE(?4, ultima_entrada), ultima_saida = COALESCE(?5, ultima_saida)",
      {artigo_id, armazem_id, novo, entrada, saida});

  // The cost journalled is the average after the move, not the unit cost of the entry; for an exit
  // it is the article's unchanged average.
  tx.executar(
      "INSERT INTO movimentos_stock (data_hora, artigo_id, armazem_id, quantidade, saldo, custo, documento_id, descricao) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      {data_hora, artigo_id, armazem_id, quantidade, novo, medio, documento_id, descricao});
  return novo;
}

void entrada_lote(db::Executor& tx, const std::string& data_hora, std::string_view lote,
                  const std::optional<std::string>& validade, int64_t artigo_id, int64_t armazem_id, double quantidade,
                  int64_t custo, int64_t documento_id) {
  // Here the quantity is added inside the statement, so a count that finds 10 in a batch of 12
  // passes -2 and the same -2 goes to the journal.
  tx.executar(
      "INSERT INTO lotes (artigo_id, armazem_id, lote, validade, quantidade, custo, ultima_entrada) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)\n"
      "ON CONFLICT(artigo_id, armazem_id, lote) DO UPDATE SET quantidade = quantidade + ?5, "
      "validade = COALESCE(?4, validade),\n"
      "custo = CASE WHEN ?6 > 0 THEN ?6 ELSE custo END, ultima_entrada = ?7, ativo = 1",
      {artigo_id, armazem_id, lote, validade, quantidade, custo, data_hora});
  // The id is looked up by the batch's key because the upsert may have updated an existing row
  // instead of inserting one.
  auto id = tx.inteiro("SELECT id FROM lotes WHERE artigo_id = ? AND armazem_id = ? AND lote = ?",
                       {artigo_id, armazem_id, lote});
  if (!id) throw Erro::db(kSemLinhas);
  tx.executar("INSERT INTO lote_movimentos (lote_id, documento_id, quantidade) VALUES (?, ?, ?)",
              {*id, documento_id, quantidade});
}

std::vector<PorcaoLote> saida_lotes(db::Executor& tx, const std::string& data_hora, int64_t artigo_id,
                                    int64_t armazem_id, double quantidade, const std::optional<std::string>& lote,
                                    int64_t documento_id) {
  struct Candidato {
    int64_t id;
    PorcaoLote porcao;  // the batch, with its whole quantity
  };
  // The batches are collected before the first UPDATE, so the loop below does not change rows that
  // an open query is still reading.
  std::vector<Candidato> candidatos;
  {
    // A named batch is read whatever its quantity or active flag, so an empty one is reported as
    // short rather than as missing. In the other query, `validade IS NULL` is 0 for dated batches
    // and 1 for undated ones, which puts the undated last.
    auto st = lote ? tx.consultar(
                         "SELECT id, lote, validade, quantidade, custo FROM lotes WHERE artigo_id = ? AND armazem_id = ? "
                         "AND lote = ?",
                         {artigo_id, armazem_id, *lote})
                   : tx.consultar(
                         "SELECT id, lote, validade, quantidade, custo FROM lotes WHERE artigo_id = ? AND armazem_id = ? "
                         "AND quantidade > 0 AND ativo = 1\n"
                         "ORDER BY validade IS NULL, validade, id",
                         {artigo_id, armazem_id});
    while (st.passo())
      candidatos.push_back({st.inteiro(0), {st.texto(1), st.texto_opt(2), st.real(3), st.inteiro(4)}});
  }
  if (lote && candidatos.empty()) throw erro_msg("O lote " + *lote + " não existe neste armazém.");

  std::vector<PorcaoLote> porcoes;
  // Taking 7 from batches of 5 and 4 gives portions of 5 and 2. Whatever is left in `resta` at the
  // end is not reported: a caller that cares compares the sum of the portions with what it asked
  // for.
  double resta = quantidade;
  for (const Candidato& c : candidatos) {
    if (resta <= kTolerancia) break;
    const double tem = c.porcao.quantidade;
    if (lote && resta > tem + kTolerancia)
      throw erro_msg("O lote " + c.porcao.lote + " só tem " + emissao::decimal_texto(tem) + " em stock.");
    const double tirar = std::isnan(tem) ? resta : std::min(resta, tem);
    if (tirar > 0) {
      tx.executar("UPDATE lotes SET quantidade = quantidade - ?, ultima_saida = ? WHERE id = ?", {tirar, data_hora, c.id});
      tx.executar("INSERT INTO lote_movimentos (lote_id, documento_id, quantidade) VALUES (?, ?, ?)",
                  {c.id, documento_id, -tirar});
      porcoes.push_back({c.porcao.lote, c.porcao.validade, tirar, c.porcao.custo});
      resta -= tirar;
    }
  }
  return porcoes;
}

}  // namespace mercalo::servicos
