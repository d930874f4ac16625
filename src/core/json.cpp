#include "core/json.h"

#include "core/erro.h"

namespace mercalo {

std::string json_compacto(const Json& valor) {
  return valor.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json ler_json(std::string_view texto) {
  try {
    return Json::parse(texto);
  } catch (const Json::exception& e) {
    throw Erro::json(e.what());
  }
}

Json ler_json_ou_nulo(const std::optional<std::string>& texto) {
  if (!texto) return nullptr;
  Json v = Json::parse(*texto, nullptr, /*allow_exceptions=*/false);
  return v.is_discarded() ? Json(nullptr) : v;
}

}  // namespace mercalo
