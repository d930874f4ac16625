// documentos.anular: cancels an issued document. It refuses what may no longer
// be cancelled here (already cancelled, imported, known to the tax authority,
// or something live depends on it) and otherwise undoes, in one write
// transaction under the document-write lock, what the issue did to other
// records (credits used, stock, batches, settlements, coupon, loyalty points)
// before marking it 'A' with the reason. Only `estado`, `motivo_anulacao`,
// `valor_pendente` and `credito_disponivel` of the document change.
#pragma once

#include "core/json.h"
#include "rpc/records/documentos_lista.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json documentos_anular(EstadoApp& estado, const rpc::documentos::AnularIn& in);

}  // namespace mercalo::servicos
