// Lookups that the receipts and pro-forma imports share: the local entity of
// an entity key of the earlier product, and the payment mode of its
// payment-method names.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "services/importacao/execucao.h"

namespace mercalo::importacao {

// The local entity of a source key: the supplier or customer map first, then
// the entity whose origin mark is "F:" or "C:" followed by the key; none
// without a key or when neither knows it.
std::optional<int64_t> entidade_por_origem(db::Executor& tx, const MapasOrigem& mapas,
                                           const std::optional<std::string>& chave, bool fornecedor);

// The name and tax number an entity has here, for a document that names it.
struct NomeNifEntidade {
  std::string nome, nif;
};
NomeNifEntidade nome_nif_entidade(db::Executor& tx, int64_t entidade_id);

// NU, MB, TB, CH or OU from a name such as "Multicaixa" or "Transferência
// bancária".
const char* modo_pagamento_por_nome(std::string_view nome);

}  // namespace mercalo::importacao
