#include "core/json.h"

#include <cmath>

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

std::optional<std::string> texto_do_membro(const Json& objeto, const char* chave) {
  auto it = objeto.find(chave);
  if (it == objeto.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<int64_t> inteiro_do_membro(const Json& objeto, const char* chave) {
  auto it = objeto.find(chave);
  if (it == objeto.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

Json membro_ou_nulo(const Json& objeto, const char* chave) {
  auto it = objeto.find(chave);
  return it == objeto.end() ? Json(nullptr) : *it;
}

Json numero_ou_nulo(double valor) { return std::isfinite(valor) ? Json(valor) : Json(nullptr); }

}  // namespace mercalo
