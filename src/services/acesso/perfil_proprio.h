// The signed-in user's own card: name, e-mail, telephone and photograph.
#pragma once
#include "core/json.h"
#include "rpc/records/auth.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json auth_perfil(EstadoApp& estado);
Json auth_guardar_perfil(EstadoApp& estado, const rpc::auth::MeuPerfilIn& in);

}  // namespace mercalo::servicos
