// The access steps of a route of the API and its dispatch: the settings, then
// Cloudflare Access, the address lock-out, the access key and its per-minute
// limit, then the route's handler with the key's context.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/rotas.h"
#include "core/json.h"

struct evp_pkey_st;

namespace mercalo::api {

// A request whose path is a row of the route table; its decoded segments
// (what follows /api/v1). Never fails: every failure is an answer.
ResultadoApi acesso_e_rota_api(EstadoApp& estado, const PedidoApi& pedido, const std::string& ip,
                               const std::vector<std::string>& segmentos);

// Cloudflare Access. When the API is published through a Cloudflare tunnel,
// each request that came through it carries the Access team's signed token
// (RS256), checked against the team's public keys, which are fetched from
// https://{team}/cdn-cgi/access/certs and kept in memory.

inline constexpr int64_t kValidadeChavesCloudflare = 3599;  // seconds a fetched key set is used
inline constexpr int64_t kIntervaloRenovacaoCloudflare = 300;  // between refreshes forced by an unknown kid

// One usable public key of the team.
struct ChaveCloudflare {
  std::string kid;  // empty when the key has none
  std::shared_ptr<evp_pkey_st> chave;
};

// The token (header "cf-access-jwt-assertion", else the cookie
// CF_Authorization) checked for the team and the application: nothing when
// accepted, else 403 "cloudflare_access" (the token) or 503 (the keys).
std::optional<RespostaApi> verificar_cloudflare_access(const std::map<std::string, std::string>& cabecalhos,
                                                       const std::string& equipa, const std::string& aud);
// The team's keys: the kept set while it is younger than 3599 s and of the
// same team (unless forced), else fetched anew. A failure is its reason.
std::variant<std::vector<ChaveCloudflare>, std::string> obter_chaves_cloudflare(const std::string& equipa,
                                                                                bool forcar);
// An RSA member of "keys" whose modulus and exponent make a sound public key;
// none for anything else.
std::optional<ChaveCloudflare> ler_chave_cloudflare(const Json& membro);
// Base64url with or without trailing "="; none for anything else.
std::optional<std::string> decodificar_base64url(std::string_view texto);

// The monotonic clock of the key set's age, in seconds; tests put their own
// (null: the system's steady clock). Forgetting empties the kept set and the
// refresh gate, as a restart does.
using RelogioMonotonicoCloudflare = int64_t (*)();
void usar_relogio_monotonico_cloudflare(RelogioMonotonicoCloudflare relogio);
void esquecer_chaves_cloudflare();

}  // namespace mercalo::api
