// Rows the catalogue and stock tests need, written straight into the tables:
// articles, and bare unsigned documents with lines (for the batch journal and
// the open orders).
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "db/conexao.h"

namespace mercalo::teste {

// An active article at the 14 % rate.
int64_t inserir_artigo(db::Executor& c, std::string_view referencia, std::string_view descricao);

// An unsigned document of a type, in a warehouse (none: no warehouse).
int64_t inserir_documento(db::Executor& c, std::string_view tipo, std::optional<int64_t> armazem_id,
                          std::string_view estado = "N");

void inserir_linha(db::Executor& c, int64_t documento_id, int64_t artigo_id, double quantidade);

}  // namespace mercalo::teste
