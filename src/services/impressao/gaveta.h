// The cash drawer and the printer state of the workstation.
#pragma once
#include <string>

#include "core/json.h"
#include "rpc/records/impressao.h"
#include "services/impressao/impressora.h"
#include "state/estado.h"

namespace mercalo::servicos {

// Whether some payment of the document (as documentos.obter gives it) is cash.
bool pagou_em_numerario(const Json& documento);
// ESC p on the configured pin: 25 × 2 ms on, 250 × 2 ms off.
std::string impulso_gaveta(const ConfigImpressora& c);
// The drawer pulse on the configured pin, after the start bytes.
std::string pulso_gaveta(const ConfigImpressora& c);

Json impressao_gaveta(EstadoApp& estado, const rpc::impressao::GavetaIn& in);
Json impressao_estado(EstadoApp& estado);

}  // namespace mercalo::servicos
