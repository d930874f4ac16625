#include "db/esquema.h"

#include <sqlite3.h>

#include "core/erro.h"
#include "db/conexao.h"
#include "db/migracoes.h"

namespace mercalo::db {

namespace {

bool e_branco_sql(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string espacos_normalizados(std::string_view sql) {
  std::string r;
  bool em_espaco = false;
  for (char c : sql) {
    if (e_branco_sql(c)) {
      em_espaco = true;
      continue;
    }
    if (em_espaco && !r.empty()) r += ' ';
    em_espaco = false;
    r += c;
  }
  return r;
}

Esquema ler_esquema(sqlite3* base) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(base, "SELECT type, name, sql FROM main.sqlite_master", -1, &st, nullptr) != SQLITE_OK)
    throw Erro::db(sqlite3_errmsg(base));
  Esquema r;
  int rc;
  auto texto = [&](int i) {
    auto t = sqlite3_column_text(st, i);
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st, i))) : std::string();
  };
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) r[{texto(0), texto(1)}] = espacos_normalizados(texto(2));
  const std::string erro = rc == SQLITE_DONE ? "" : sqlite3_errmsg(base);
  sqlite3_finalize(st);
  if (!erro.empty()) throw Erro::db(erro);
  return r;
}

std::optional<Esquema> esquema_das_migracoes(const std::set<int64_t>& versoes) {
  Conexao c(":memory:");
  if (!criar_esquema_das_migracoes(c, versoes)) return std::nullopt;
  return ler_esquema(c.bruto());
}

}  // namespace mercalo::db
