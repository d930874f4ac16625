// The open sessions of a user (or of everybody, for administrators) on the
// desktop window and on remote devices, and their termination.
#pragma once
#include "core/json.h"
#include "rpc/records/auth.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json auth_sessoes(EstadoApp& estado, const rpc::auth::SessoesIn& in);
Json auth_terminar_sessao(EstadoApp& estado, const rpc::auth::TerminarSessaoIn& in);
Json auth_terminar_outras(EstadoApp& estado);

}  // namespace mercalo::servicos
