// Opening the cash session of the caller's workstation with the float.
#pragma once
#include "core/json.h"
#include "rpc/records/caixa.h"
#include "state/estado.h"

namespace mercalo::servicos {

// "Já existe um caixa aberto neste posto." when one is open; the check and
// the insert run in one write transaction, so overlapping calls never open two.
Json caixa_abrir(EstadoApp& estado, const rpc::caixa::AbrirIn& in);

}  // namespace mercalo::servicos
