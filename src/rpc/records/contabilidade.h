// The params of contabilidade.contasGuardar: the account map as a whole.
#pragma once
#include <map>
#include <string>

#include "core/json.h"

namespace mercalo::rpc::contabilidade {

// The whole params as a map of text to text (one account code per key); null
// params give an empty map.
std::map<std::string, std::string> ler_mapa_contas(const Json& params);

}  // namespace mercalo::rpc::contabilidade
