// The cash drawer and the printer state of the workstation.
#pragma once
#include <string>

#include "core/json.h"
#include "rpc/records/impressao.h"
#include "services/impressao/impressora.h"
#include "state/estado.h"

namespace mercalo::servicos {

// The start of every copy: initialise, font by width, code page 850 with accents.
std::string inicio_talao(unsigned colunas, bool acentos);
// The drawer pulse on the configured pin, after the start bytes.
std::string pulso_gaveta(const ConfigImpressora& c);

Json impressao_gaveta(EstadoApp& estado, const rpc::impressao::GavetaIn& in);
Json impressao_estado(EstadoApp& estado);

}  // namespace mercalo::servicos
