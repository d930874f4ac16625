// documentos.emitir: issues a sale, purchase or stock document in one write
// transaction, with its number, signature, stock, current-account, cash and
// loyalty effects, and answers the stored document as documentos.obter does.
#pragma once
#include <cstdint>
#include <optional>

#include "core/json.h"
#include "core/json_texto.h"
#include "db/conexao.h"
#include "rpc/records/documentos.h"
#include "services/documentos/emissao/idempotencia.h"
#include "state/estado.h"

namespace mercalo::emissao {
struct Emissao;
}

namespace mercalo::servicos {

// For a caller that issues inside a write transaction of its own, as
// documentos_emitir does: first preparar_emissao (the type's permission and
// a signing key ready, before any lock), then take TravaDocumentos, open the
// transaction, run emitir_na_transacao (gives the new document's id) and
// commit. A refusal throws and the caller's transaction rolls back.
void preparar_emissao(EstadoApp& estado, emissao::Emissao& e);
int64_t emitir_na_transacao(EstadoApp& estado, db::Executor& tx, emissao::Emissao& e);

// `chave`: the call's idempotency key (emissao::chave_da_emissao), if any.
RespostaJson documentos_emitir(EstadoApp& estado, const rpc::documentos::EmitirIn& in,
                               const std::optional<emissao::ChaveIdempotencia>& chave);

}  // namespace mercalo::servicos
