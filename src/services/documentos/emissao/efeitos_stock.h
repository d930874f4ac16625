// What a document line does to stock, by the type's `stock` value: an exit,
// an entry (with a cost for purchases), a transfer between warehouses or an
// inventory count. Runs on the issuing transaction, through the stock writers.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <vector>

#include "db/conexao.h"
#include "services/catalogo/stock_movimentos.h"

namespace mercalo::emissao {

// The document as its stock effects need it.
struct DocumentoStock {
  int64_t id = 0;
  std::string data_hora;
  int64_t stock = 0;  // the type's value: -1 out, 0 none, 1 in, 2 transfer, 3 inventory
  int64_t armazem_id = 1;
  std::optional<int64_t> armazem_destino_id;  // transfers
  std::optional<int64_t> doc_origem_id;       // where an entry finds a missing batch
};

// One stocked article of a line (a kit's component stands for itself).
struct LinhaStock {
  int64_t artigo_id = 0;
  std::string descricao;
  double quantidade = 0;  // the line's quantity; for an inventory count, the counted quantity
  bool permite_negativo = false;
  bool controla_lote = false;
  std::optional<std::string> lote;
  std::optional<std::string> validade;
  std::optional<int64_t> custo;  // unit cost of a purchase or stock entry; none for other entries
};

// Gives the batches the line moved (none for an article without batches).
std::vector<servicos::PorcaoLote> aplicar_efeito_stock(db::Executor& tx, const DocumentoStock& doc,
                                                       const LinhaStock& linha);

}  // namespace mercalo::emissao
