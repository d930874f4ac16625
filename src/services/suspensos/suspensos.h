// Parked sales: the cart in progress stored whole and taken up again later.
#pragma once
#include "core/json.h"
#include "rpc/records/comum.h"
#include "rpc/records/suspensos.h"
#include "state/estado.h"

namespace mercalo::servicos {

// "pos.suspenso"; the cart must hold a non-empty `linhas` array. Gives {id}.
Json suspensos_guardar(EstadoApp& estado, const rpc::suspensos::GuardarIn& in);
// The caller's workstation's parked sales, newest first.
Json suspensos_listar(EstadoApp& estado);
// Reads and removes one parked sale in one write transaction.
Json suspensos_abrir(EstadoApp& estado, const rpc::IdIn& in);
// Removes one; a missing id is no error.
Json suspensos_eliminar(EstadoApp& estado, const rpc::IdIn& in);

}  // namespace mercalo::servicos
