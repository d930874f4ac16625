// The API's request log (api_pedidos) with the usage columns of the access
// keys, and its purge to 90 days.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api/resposta.h"
#include "db/pool.h"

namespace mercalo::api {

inline constexpr size_t kErroRegistadoMaximo = 500;  // characters of `erro` kept
inline constexpr int64_t kRetencaoRegistosApi = 90 * 24 * 3600;
inline constexpr int64_t kIntervaloLimpezaApi = 3600;

// Writes one row (local time of the write, the key or NULL, the address, the
// method and target (alvo_sem_chave), the status, the duration and the first 500 characters of
// the hidden error) and gives its id, none when the insert failed. When the
// key was accepted, the key's last use, last address and count are updated
// too, even if the insert failed. Never fails.
std::optional<int64_t> registar_pedido_api(const db::Pool& pool, std::optional<int64_t> chave_id, bool chave_aceite,
                                           const std::string& ip, const std::string& metodo,
                                           const std::string& caminho, const RespostaApi& resposta,
                                           int64_t duracao_ms);

// The target as the log keeps it: the value of an "api_key" query parameter
// (a key sent where it should not be) cut to its first 8 characters and "…".
std::string alvo_sem_chave(std::string_view alvo);

// At most once an hour (by the clock), deletes the log rows and the kept
// document issues older than 90 days; a row exactly at the cut-off stays.
// Never fails.
void limpar_registos_api(const db::Pool& pool);
// Whether that purge is due now, so a request hands it over only then.
bool limpeza_api_devida();

}  // namespace mercalo::api
