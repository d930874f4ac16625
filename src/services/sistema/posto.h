// Listing, editing and choosing workstations.
#pragma once
#include "core/json.h"
#include "rpc/records/posto.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json posto_obter(EstadoApp& estado);
Json posto_guardar(EstadoApp& estado, const rpc::posto::PostoIn& in);
Json posto_selecionar(EstadoApp& estado, const rpc::posto::SelecionarIn& in);

}  // namespace mercalo::servicos
