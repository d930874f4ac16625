// Users administration: the list, saving a user, a provisional password and
// lifting a lockout.
#pragma once
#include "core/json.h"
#include "rpc/records/utilizadores.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json utilizadores_listar(EstadoApp& estado);
Json utilizadores_guardar(EstadoApp& estado, const rpc::utilizadores::UtilizadorIn& in);
Json utilizadores_redefinir_senha(EstadoApp& estado, const rpc::utilizadores::IdUtilizadorIn& in);
Json utilizadores_desbloquear(EstadoApp& estado, const rpc::utilizadores::IdUtilizadorIn& in);

}  // namespace mercalo::servicos
