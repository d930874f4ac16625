// Access profiles: the list, saving (a new profile gets a code made from its
// name) and deleting.
#pragma once
#include <string>
#include <string_view>

#include "core/json.h"
#include "rpc/records/utilizadores.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json perfis_listar(EstadoApp& estado);
Json perfis_guardar(EstadoApp& estado, const rpc::perfis::PerfilIn& in);
Json perfis_eliminar(EstadoApp& estado, const rpc::perfis::CodigoIn& in);

// The code a name gives before it is made unique: trimmed, upper case, each
// character an ASCII letter or digit (Portuguese accents dropped) or "_",
// without "_" at the ends, at most 20 characters, "PERFIL" when empty.
std::string codigo_base_perfil(std::string_view nome);

}  // namespace mercalo::servicos
