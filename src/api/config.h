// The integration API's settings, the `api.` rows of the config table.
#pragma once
#include <cstdint>
#include <string>

#include "core/json.h"
#include "db/pool.h"
#include "rpc/records/api.h"
#include "state/estado.h"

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

// Cloudflare Access team domains end with this.
inline constexpr std::string_view kSufixoEquipaCloudflare = ".cloudflareaccess.com";

// The settings screen (permission "sistema.api"): the stored settings, the
// running server, its last start error, the keys with their derived state and
// the permissions without effect, the users, workstations and permissions a
// key can be given.
Json api_estado(EstadoApp& estado);
// Checks the settings, starts, restarts or stops the server, then stores
// them with their audit row in one transaction; answers as api_estado.
Json api_guardar(EstadoApp& estado, const rpc::api::GuardarIn& in);
// The request log, newest first (200 rows, 1 to 2000 when asked).
Json api_pedidos(EstadoApp& estado, const rpc::api::PedidosIn& in);

}  // namespace mercalo::api
