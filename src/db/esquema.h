// The schema of a database as its objects (tables, indexes, triggers, views),
// the schema that the built-in migrations create, and how the two differ:
// one comparison for the live database (db/vigia_do_esquema.h), a copy to
// restore and the check of the signature chain.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace mercalo::db {

class Executor;

// (type, name) → the object's SQL with each run of white space made one
// blank and the ends trimmed (empty for objects SQLite makes without SQL).
using Esquema = std::map<std::pair<std::string, std::string>, std::string>;

std::string espacos_normalizados(std::string_view sql);

// A name of the schema quoted as an SQL identifier ("nome", quotes doubled).
std::string identificador_sql(std::string_view nome);

// The objects of the main schema of an open connection, less those SQLite
// makes of its own (its sequence and statistics tables, the indexes behind
// constraints); throws Erro::db.
Esquema ler_esquema(sqlite3* base);

// The schema that the listed built-in migrations create, in version order,
// on an empty database (their ledger included); none when a version is not
// built in. Each set of versions is built once per process.
std::optional<Esquema> esquema_das_migracoes(const std::set<int64_t>& versoes);

// The names of the triggers any built-in migration makes, those a later one
// takes out again included (worked out once per process).
std::set<std::string, std::less<>> gatilhos_das_migracoes();

// The versions in the database's ledger (none when it has no ledger).
std::set<int64_t> versoes_do_registo(sqlite3* base);

struct ObjetoDoEsquema {
  std::string tipo, nome;
  std::string sql;  // as the database has it (as the migrations make it for one missing)
};

// What the database has that its migrations do not make, and the reverse.
struct DiferencasDoEsquema {
  std::vector<ObjetoDoEsquema> alheios;   // there, and made by no migration
  std::vector<ObjetoDoEsquema> em_falta;  // made by a migration, not there
  std::vector<ObjetoDoEsquema> alterados; // there under another text
  bool vazio() const { return alheios.empty() && em_falta.empty() && alterados.empty(); }
};

DiferencasDoEsquema comparar_esquemas(const Esquema& base, const Esquema& esperado);

// The database's schema against what the migrations of its own ledger make;
// none when its ledger names a version this program does not carry.
std::optional<DiferencasDoEsquema> diferencas_das_migracoes(sqlite3* base);

// "o gatilho zz_plantado", "a vista vw_fluxo", "o índice ix", "a tabela t".
std::string nome_do_objeto(const ObjetoDoEsquema& o);
// One sentence naming the differences, e.g. "tem o gatilho zz_plantado, que
// o Mercalo não cria; não tem o gatilho trg_x; tem alterado o índice y": the
// first five, then how many more.
std::string descrever_diferencas(const DiferencasDoEsquema& d);

}  // namespace mercalo::db
