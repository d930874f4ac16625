// The billing run of recurring contracts (avencas.emitir).
#pragma once
#include "core/json.h"
#include "rpc/records/avencas.h"
#include "state/estado.h"

namespace mercalo::servicos {

// Bills every due period (at most 12 per contract per call) of the active
// contracts whose next date is not after `ate` (today by default); with `ids`
// only those, school-fee contracts included. Each period's row, its FT and the
// contract's next date are written in one issuing transaction. A refused
// invoice is reported in `erros` and stops only its contract.
Json gerar_avencas(EstadoApp& estado, const rpc::avencas::EmitirIn& in);

}  // namespace mercalo::servicos
