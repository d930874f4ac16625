// The security policy screen and the sign-in screen's view of the policy.
#pragma once
#include "core/json.h"
#include "rpc/records/utilizadores.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json seguranca_obter(EstadoApp& estado);
Json seguranca_guardar(EstadoApp& estado, const rpc::seguranca::PoliticaIn& in);
Json seguranca_politica(EstadoApp& estado);

}  // namespace mercalo::servicos
