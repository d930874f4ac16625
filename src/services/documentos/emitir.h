// documentos.emitir: issues a sale, purchase or stock document in one write
// transaction, with its number, signature, stock, current-account, cash and
// loyalty effects, and answers the stored document as documentos.obter does.
#pragma once
#include "core/json.h"
#include "rpc/records/documentos.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json documentos_emitir(EstadoApp& estado, const rpc::documentos::EmitirIn& in);

}  // namespace mercalo::servicos
