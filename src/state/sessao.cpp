/*
 * Converts a session to JSON and back under the same keys. Empty optionals and a non-finite
 * discount limit travel as null. Reading requires nine of the keys, lets perfil_descricao and
 * armazem_id be absent or null, and reports JSON failures as the application's own error.
 */
#include "state/sessao.h"

#include <cmath>

#include "core/erro.h"

namespace mercalo {

Json sessao_para_json(const Sessao& s) {
  // Built in place: every call of the session's answer passes here.
  Json::array_t permissoes;
  permissoes.reserve(s.permissoes.size());
  for (const auto& p : s.permissoes) permissoes.emplace_back(p);
  Json j = Json::object();
  auto& o = j.get_ref<Json::object_t&>();
  o.emplace("id", s.id);
  o.emplace("nome", s.nome);
  o.emplace("login", s.login);
  o.emplace("perfil", s.perfil);
  o.emplace("permissoes", std::move(permissoes));
  // JSON has no NaN or infinity, so both become null here; an infinite limit therefore comes back
  // as NaN.
  o.emplace("limite_desconto", std::isfinite(s.limite_desconto) ? Json(s.limite_desconto) : Json(nullptr));
  o.emplace("nivel", s.nivel);
  o.emplace("mudar_senha", s.mudar_senha);
  o.emplace("bloqueada", s.bloqueada);
  o.emplace("perfil_descricao", s.perfil_descricao ? Json(*s.perfil_descricao) : Json(nullptr));
  o.emplace("armazem_id", s.armazem_id ? Json(*s.armazem_id) : Json(nullptr));
  return j;
}

Sessao sessao_de_json(const Json& j) {
  try {
    Sessao s;
    s.id = j.at("id").get<int64_t>();
    s.nome = j.at("nome").get<std::string>();
    s.login = j.at("login").get<std::string>();
    s.perfil = j.at("perfil").get<std::string>();
    s.permissoes = j.at("permissoes").get<std::vector<std::string>>();
    const Json& ld = j.at("limite_desconto");
    // Null maps to NaN rather than 0, which would read as a real limit of zero.
    s.limite_desconto = ld.is_null() ? NAN : ld.get<double>();
    s.nivel = j.at("nivel").get<uint8_t>();
    s.mudar_senha = j.at("mudar_senha").get<bool>();
    s.bloqueada = j.at("bloqueada").get<bool>();
    // On a const Json, operator[] needs an existing key, so contains has to be tested first.
    if (j.contains("perfil_descricao") && !j["perfil_descricao"].is_null())
      s.perfil_descricao = j["perfil_descricao"].get<std::string>();
    if (j.contains("armazem_id") && !j["armazem_id"].is_null()) s.armazem_id = j["armazem_id"].get<int64_t>();
    return s;
  } catch (const Json::exception& e) {
    throw Erro::json(e.what());
  }
}

}  // namespace mercalo
