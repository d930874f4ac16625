// Finding the active article a scanned code stands for: by barcode or
// reference, by extra (packaging) code, or as a scale label that carries a
// weight or a price.
#pragma once
#include <cstdint>
#include <optional>

#include "core/json.h"
#include "db/pool.h"
#include "services/catalogo/gs1.h"

namespace mercalo::servicos {

struct CodigoResolvido {
  int64_t artigo_id = 0;
  // What one reading is worth: absent for a barcode or reference;
  // {origem "embalagem", quantidade, descricao} for an extra code;
  // {origem "balanca", tipo, valor, quantidade} for a scale label.
  std::optional<Json> leitura;
};

// Only reads. Fails with the database error, or with "O artigo da etiqueta
// ({}) não tem preço de venda." for a price label of an article without a
// price.
std::optional<CodigoResolvido> resolver_codigo(const db::Pool& pool, const CodigoGs1& leitura);

}  // namespace mercalo::servicos
