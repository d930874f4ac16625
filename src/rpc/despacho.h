// The single entry of every operation: a method name and its JSON params.
// executar_rpc runs the dispatcher and, for an audited method, keeps the
// change and its audit row in one transaction; despachar_rpc applies the
// public list, the session gate, the area prefixes and the method table.
#pragma once
#include <string_view>

#include "core/json.h"
#include "core/json_texto.h"
#include "state/estado.h"

namespace mercalo::rpc {

Json executar_rpc(EstadoApp& estado, std::string_view metodo, const Json& params);
// The same answer as the doors send it: the rows of a long list stay the
// text they were written as (executar_rpc reads them back into a value).
RespostaJson executar_rpc_resposta(EstadoApp& estado, std::string_view metodo, const Json& params);
Json despachar_rpc(EstadoApp& estado, std::string_view metodo, const Json& params);

// Whether a name skips the session gate.
bool metodo_publico(std::string_view metodo);

}  // namespace mercalo::rpc
