/*
 * Reads and upserts settings by key; the Pool overloads take a connection and pass it to the
 * Executor ones, which hold the SQL.
 */
#include "db/config.h"

namespace mercalo::db {

std::optional<std::string> ler_config(Executor& c, std::string_view chave) {
  return c.texto("SELECT valor FROM config WHERE chave = ?", {chave});
}

std::optional<std::string> ler_config(const Pool& pool, std::string_view chave) {
  auto c = pool.obter();
  return ler_config(c, chave);
}

void gravar_config(Executor& c, std::string_view chave, std::string_view valor) {
  // The upsert needs a unique constraint on chave; excluded.valor is the value this INSERT
  // offered.
  c.executar(
      "INSERT INTO config (chave, valor) VALUES (?, ?) ON CONFLICT(chave) DO UPDATE SET valor = excluded.valor",
      {chave, valor});
}

void gravar_config(const Pool& pool, std::string_view chave, std::string_view valor) {
  auto c = pool.obter();
  gravar_config(c, chave, valor);
}

}  // namespace mercalo::db
