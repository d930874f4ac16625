// The integration API's settings, the `api.` rows of the config table.
#pragma once
#include <cstdint>
#include <string>

#include "db/pool.h"

namespace mercalo::api {

inline constexpr uint16_t kPortaApiPadrao = 7800;

struct ConfigApi {
  bool ativo = false;               // api.ativo exactly "1"
  uint16_t porta = kPortaApiPadrao; // api.porta, trimmed decimal ("+" allowed); else 7800
  bool rede = true;                 // api.rede: off only for exactly "0"
  std::string cf_equipa;            // Cloudflare Access team domain, as stored
  std::string cf_aud;               // Cloudflare Access audience tag, as stored
};

// One query for the rows whose key begins "api."; each key is looked up
// exactly. Failure: the database's Erro.
ConfigApi ler_config_api(const db::Pool& pool);

}  // namespace mercalo::api
