// The context of a request whose access key was accepted: the session of the
// key's user with the key's effective permissions, the key's workstation and
// the key itself. Route handlers run in it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "state/posto.h"
#include "state/sessao.h"

namespace mercalo::api {

struct ChamadaApi {
  // The key's user: id, nome, login, perfil, limite_desconto and nivel from
  // the user row; permissoes are the key's effective ones (below).
  Sessao sessao;
  std::string nome;     // the key's name
  std::string prefixo;  // its first 11 characters
  // What the key may do: its stored names that are in the key catalogue and
  // either begin "api." or are held by its user, in their stored order.
  std::vector<std::string> permissoes;
  Posto posto;  // the key's workstation, workstation 1 when it names none
  int64_t chave_id = 0;
  int64_t limite_minuto = 0;  // requests per minute; 0 or less: no limit
};

}  // namespace mercalo::api
