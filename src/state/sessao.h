// The signed-in user's session, as the services and the front-end see it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace mercalo {

struct Sessao {
  int64_t id = 0;
  std::string nome;
  std::string login;
  std::string perfil;
  std::vector<std::string> permissoes;
  double limite_desconto = 0;
  uint8_t nivel = 1;
  bool mudar_senha = false;
  bool bloqueada = false;
  std::optional<std::string> perfil_descricao;
  std::optional<int64_t> armazem_id;
};

Json sessao_para_json(const Sessao& s);
// Reads a session travelling as JSON; keys matched by name, unknown keys ignored.
Sessao sessao_de_json(const Json& j);

}  // namespace mercalo
