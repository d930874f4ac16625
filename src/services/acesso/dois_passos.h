// Two-step verification of one's own account (state, a new secret, switching
// it on and off) and the administrator's reset of another user's.
#pragma once
#include <string_view>

#include "core/json.h"
#include "rpc/records/auth.h"
#include "rpc/records/utilizadores.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json auth_dois_passos_estado(EstadoApp& estado);
Json auth_dois_passos_novo(EstadoApp& estado);
Json auth_dois_passos_ligar(EstadoApp& estado, const rpc::auth::LigarIn& in);
Json auth_dois_passos_desligar(EstadoApp& estado, const rpc::auth::DesligarIn& in);
Json utilizadores_dois_passos_repor(EstadoApp& estado, const rpc::utilizadores::ReporIn& in);

// The provisioning URI of an authenticator application for a login and a
// base32 secret (the login percent-encoded character by character).
std::string uri_dois_passos(std::string_view login, std::string_view segredo);

}  // namespace mercalo::servicos
