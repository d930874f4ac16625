// The key of one issue: an integration call's Idempotency-Key, or the key the
// till gives a sale when it starts. A key already committed answers with its
// document, so a call whose answer was lost can be sent again safely; the
// same key with a different request is refused, since its answer would be a
// document that does not hold what was asked. Both live in api_idempotencia,
// each under its owner: the integration key's id, or 0 for the shop's own
// tills (integration keys are numbered from 1), with the digest of the
// request that first used the key.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"
#include "db/conexao.h"
#include "rpc/records/documentos.h"

namespace mercalo::emissao {

inline constexpr size_t kMaximoIdempotencia = 100;
inline constexpr int64_t kDonoChavesDosPostos = 0;

struct ChaveIdempotencia {
  int64_t dono = kDonoChavesDosPostos;
  std::string idem;
  std::string resumo;  // resumo_do_pedido of the request that carries it
};

// The digest (SHA-256 in hex) of a request as content: its members in key
// order, without the key itself, the supervisor's PIN (an authorisation, not
// content) and the members left null.
std::string resumo_do_pedido(const Json& pedido);

// The running call's key: the integration call's own (with the digest of the
// body its client sent), else the record's (trimmed; blank counts as none)
// with the digest of `pedido`. Over kMaximoIdempotencia characters fails.
std::optional<ChaveIdempotencia> chave_da_emissao(const rpc::documentos::EmitirIn& in, const Json& pedido);

// The document already committed under the key, if any. The key committed
// with a different request fails with a sentence naming its document.
std::optional<int64_t> documento_da_chave(db::Executor& tx, const ChaveIdempotencia& chave);

// Keeps the key and its request's digest with the new document, in the
// issue's own transaction.
void guardar_chave(db::Executor& tx, const ChaveIdempotencia& chave, int64_t documento_id);

}  // namespace mercalo::emissao
