// Reading the log of sign-in and session events.
#pragma once
#include "core/json.h"
#include "rpc/records/utilizadores.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json acessos_listar(EstadoApp& estado, const rpc::acessos::RegistoIn& in);

}  // namespace mercalo::servicos
