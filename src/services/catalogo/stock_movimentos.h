// The writers of stock: the movement of one article in one warehouse (with
// the last and weighted average cost and the movement journal), the entry of
// a quantity into a batch, and the exit out of a named batch or out of the
// batches by earliest expiry. They run on the caller's open write
// transaction; issuing and cancelling documents call them for every stocked
// line.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/conexao.h"

namespace mercalo::servicos {

// Quantities within this distance count as equal.
inline constexpr double kTolerancia = 1e-9;

// The quantity of an article in a warehouse; 0 without a stock row.
double ler_stock(db::Executor& tx, int64_t artigo_id, int64_t armazem_id);

// Moves a signed quantity of an article in a warehouse at `data_hora`:
// - an exit beyond the stock of an article that may not go negative fails
//   with "Stock insuficiente para "<descricao>": existência <saldo>, pedido <q>.";
// - an entry with a unit cost sets the article's `custo` to it and its
//   `custo_medio` to the weighted average (a negative stock counts as zero);
// - the stock row takes the new quantity and the date of its last entry or
//   exit; one journal row records the move with the new balance and the
//   average cost.
// Returns the new quantity.
double movimentar_stock(db::Executor& tx, std::optional<int64_t> custo, std::string_view descricao,
                        const std::string& data_hora, int64_t artigo_id, int64_t armazem_id, double quantidade,
                        std::optional<int64_t> documento_id, bool permite_negativo);

// Adds a quantity to the batch `lote` of the article in the warehouse,
// creating the batch when absent: the expiry is kept when none is given, the
// cost replaced only by a cost above 0, and the batch becomes active again.
// Writes the batch journal row. An inventory count passes a signed
// difference.
void entrada_lote(db::Executor& tx, const std::string& data_hora, std::string_view lote,
                  const std::optional<std::string>& validade, int64_t artigo_id, int64_t armazem_id, double quantidade,
                  int64_t custo, int64_t documento_id);

// One portion taken out of a batch.
struct PorcaoLote {
  std::string lote;
  std::optional<std::string> validade;
  double quantidade = 0;
  int64_t custo = 0;
};

// Takes a positive quantity out of the named batch (which must exist and
// hold it), or else out of the active batches with stock, earliest expiry
// first, batches without expiry last, then by creation. Without a named
// batch a shortfall is no error: what the batches hold is taken. Returns the
// portions in the order taken.
std::vector<PorcaoLote> saida_lotes(db::Executor& tx, const std::string& data_hora, int64_t artigo_id,
                                    int64_t armazem_id, double quantidade, const std::optional<std::string>& lote,
                                    int64_t documento_id);

}  // namespace mercalo::servicos
