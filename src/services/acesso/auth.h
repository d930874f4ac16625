// Signing in by password or PIN, supervisor authorisation by PIN, and the
// caller's own session: lock, unlock, sign-out and password change.
#pragma once
#include "core/json.h"
#include "rpc/records/auth.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json auth_login(EstadoApp& estado, const rpc::auth::LoginIn& in);
Json auth_login_pin(EstadoApp& estado, const rpc::auth::PinIn& in);
Json auth_autorizar(EstadoApp& estado, const rpc::auth::AutorizarIn& in);
Json auth_bloquear(EstadoApp& estado);
Json auth_desbloquear(EstadoApp& estado, const rpc::auth::RetomarIn& in);
Json auth_logout(EstadoApp& estado);
Json auth_alterar_senha(EstadoApp& estado, const rpc::auth::SenhaIn& in);

}  // namespace mercalo::servicos
