// The schema of a database as its objects (tables, indexes, triggers, views),
// and the schema that the built-in migrations create, for telling a copy of
// this program's database from one whose protections were changed.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

struct sqlite3;

namespace mercalo::db {

// (type, name) → the object's SQL with each run of white space made one
// blank and the ends trimmed (empty for objects SQLite makes without SQL).
using Esquema = std::map<std::pair<std::string, std::string>, std::string>;

std::string espacos_normalizados(std::string_view sql);

// The objects of the main schema of an open connection; throws Erro::db.
Esquema ler_esquema(sqlite3* base);

// The schema that the listed built-in migrations create, in version order,
// on an empty database (their ledger included); none when a version is not
// built in.
std::optional<Esquema> esquema_das_migracoes(const std::set<int64_t>& versoes);

}  // namespace mercalo::db
