// The key of one issue: an integration call's Idempotency-Key, or the key the
// till gives a sale when it starts. A key already committed answers with its
// document, so a call whose answer was lost can be sent again safely. Both
// live in api_idempotencia, each under its owner: the integration key's id,
// or 0 for the shop's own tills (integration keys are numbered from 1).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "db/conexao.h"
#include "rpc/records/documentos.h"

namespace mercalo::emissao {

inline constexpr size_t kMaximoIdempotencia = 100;
inline constexpr int64_t kDonoChavesDosPostos = 0;

struct ChaveIdempotencia {
  int64_t dono = kDonoChavesDosPostos;
  std::string idem;
};

// The running call's key: the integration call's own, else the record's
// (trimmed; blank counts as none). Over kMaximoIdempotencia characters fails.
std::optional<ChaveIdempotencia> chave_da_emissao(const rpc::documentos::EmitirIn& in);

// The document already committed under the key, if any.
std::optional<int64_t> documento_da_chave(db::Executor& tx, const ChaveIdempotencia& chave);

// Keeps the key with the new document, in the issue's own transaction.
void guardar_chave(db::Executor& tx, const ChaveIdempotencia& chave, int64_t documento_id);

}  // namespace mercalo::emissao
