// The access key of a request: where it is taken from, the lock-out of
// addresses that sent too many bad keys, the check of the key against its
// row, and the per-minute count of each key's requests.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "api/chamada.h"
#include "api/resposta.h"
#include "state/estado.h"

namespace mercalo::api {

inline constexpr int64_t kJanelaFalhasApi = 600;    // seconds from an address's first failure
inline constexpr uint32_t kFalhasApiMaximas = 20;   // failures that lock the address out
inline constexpr size_t kEnderecosComFalhas = 10000;  // above this, expired entries are purged

// "Authorization: Bearer …" (the scheme in any case), else "X-API-Key";
// none when neither gives a key. A Bearer with nothing after it gives none.
std::optional<std::string> chave_do_pedido(const std::map<std::string, std::string>& cabecalhos);

// The 429 "demasiadas_falhas" answer while the address is locked out.
std::optional<RespostaApi> verificar_bloqueio(const std::string& ip);
// One more failure of the address (a request without a key, a bad key, a
// refused Cloudflare Access token).
void contar_falha_api(const std::string& ip);

// A refused key: the answer, and the key's id once it was identified (its
// prefix found and its digest matched).
struct RecusaChave {
  RespostaApi resposta;
  std::optional<int64_t> chave_id;
};
// The key checked against its row: format, digest, revoked, inactive,
// expired, address list, user, then its permissions and workstation.
std::variant<ChamadaApi, RecusaChave> autenticar_chave(EstadoApp& estado, std::string_view chave,
                                                       const std::string& ip);
// The 401 answer of a request that named no key.
RespostaApi resposta_sem_chave();

// Counts the request in the key's current minute (UTC calendar minute); gives
// the requests left, or the 429 "limite_pedidos" answer when none is. A limit
// of 0 or less counts nothing and gives none.
std::variant<std::optional<int64_t>, RespostaApi> aplicar_limite_minuto(int64_t chave_id, int64_t limite_minuto);

// Empties the lock-out and per-minute tables, as a restart of the program
// does; tests start from there.
void reiniciar_limites_api();

}  // namespace mercalo::api
