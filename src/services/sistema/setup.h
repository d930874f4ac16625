// First-run setup: the state the installation wizard asks for, and the one
// call that records the company, currencies, branch, colours, mode, starter
// catalogue and first administrator.
#pragma once
#include "core/json.h"
#include "rpc/records/setup.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json setup_estado(EstadoApp& estado);
Json setup_inicializar(EstadoApp& estado, const rpc::setup::InicializarIn& in);

}  // namespace mercalo::servicos
