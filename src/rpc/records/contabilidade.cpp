/*
 * Reads the params as a free map of text to text, so the account keys need no field table.
 */
#include "rpc/records/contabilidade.h"

#include "rpc/decodificador.h"

namespace mercalo::rpc::contabilidade {

std::map<std::string, std::string> ler_mapa_contas(const Json& params) {
  // Null is answered here, so ler_mapa_textos receives only non-null params.
  if (params.is_null()) return {};
  return ler_mapa_textos(params);
}

}  // namespace mercalo::rpc::contabilidade
