// The TV sales panel: the day's and the month's selling against the stores'
// monthly goals, and the goals themselves (config key "tv.metas").
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "core/json.h"
#include "db/pool.h"
#include "rpc/records/tv.h"
#include "state/estado.h"

namespace mercalo::servicos {

// A warehouse id as goals are keyed: an optional sign and decimal digits,
// nothing else, within 64 bits; none otherwise.
std::optional<int64_t> ler_id_de_loja(std::string_view texto);

// The stored goals: warehouse id to goal in cêntimos (never negative). A
// missing, malformed or non-object value, or one holding a value that is not
// a 64-bit integer, gives no goals; keys that are not ids are left out.
std::map<int64_t, int64_t> ler_metas_tv(const db::Pool& pool);

Json painel_tv(EstadoApp& estado);
Json tv_metas(EstadoApp& estado);
Json tv_metas_guardar(EstadoApp& estado, const rpc::tv::MetasIn& in);

// The "tv." area: painel, metas and metasGuardar.
Json despachar_tv(EstadoApp& estado, std::string_view sub, const Json& params);

}  // namespace mercalo::servicos
