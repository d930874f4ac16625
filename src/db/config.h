// The `config` table: business settings as text pairs.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "db/pool.h"

namespace mercalo::db {

// The value of a setting, or none when it was never written.
std::optional<std::string> ler_config(Executor& c, std::string_view chave);
std::optional<std::string> ler_config(const Pool& pool, std::string_view chave);
// Writes a setting (insert or replace the value).
void gravar_config(Executor& c, std::string_view chave, std::string_view valor);
void gravar_config(const Pool& pool, std::string_view chave, std::string_view valor);

}  // namespace mercalo::db
