// Recovering a forgotten password on the sign-in screen with a two-step code:
// the code gives a short-lived token, the token sets the new password.
#pragma once
#include "core/json.h"
#include "rpc/records/auth.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json auth_recuperar_verificar(EstadoApp& estado, const rpc::auth::RecuperarVerificarIn& in);
Json auth_recuperar_concluir(EstadoApp& estado, const rpc::auth::RecuperarConcluirIn& in);

// Forgets every recovery token (tests).
void esquecer_pedidos_recuperacao();

}  // namespace mercalo::servicos
