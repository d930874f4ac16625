// Direct SQL on a database file, beside the program: building fixtures and
// reading what a run left behind.
#pragma once
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "db/escrita_do_programa.h"
#include "db/pool.h"
#include "db/vigia_do_esquema.h"

namespace mercalo::teste {

// Runs statements on the file (creating it); a failure fails the test. The
// connection declares the program's own function, so it writes past the
// barrier that refuses other clients' writes: it stands for what happened to
// the file, not for the sqlite3 shell.
inline void executar_sql_em(const std::filesystem::path& base, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(base.c_str(), &db);
  db::declarar_escrita_do_programa(db);
  char* erro = nullptr;
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &erro);
  EXPECT_EQ(erro, nullptr) << erro;
  sqlite3_free(erro);
  sqlite3_close(db);
}

// A change of the test's own to the schema (a trigger that makes a write
// fail, a table renamed), made on the program's connection: taken by the
// program's guard as its own schema (it would otherwise undo it before the
// next write).
inline void mudar_esquema_pelo_teste(const db::Pool& pool, const std::string& sql) {
  auto c = pool.obter();
  c.executar_script(sql);
  db::aceitar_esquema_atual(c);
}

// The first column of the first row, read-only; "" when the query fails.
inline std::string texto_sql_em(const std::filesystem::path& base, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(base.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  std::string r;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
      sqlite3_column_text(st, 0))
    r = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return r;
}

// Counts the statements a connection starts while alive.
struct ContadorInstrucoes {
  explicit ContadorInstrucoes(sqlite3* db) : db_(db) {
    sqlite3_trace_v2(
        db_, SQLITE_TRACE_STMT,
        [](unsigned, void* n, void*, void*) {
          ++*static_cast<int*>(n);
          return 0;
        },
        &n);
  }
  ~ContadorInstrucoes() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
  ContadorInstrucoes(const ContadorInstrucoes&) = delete;
  ContadorInstrucoes& operator=(const ContadorInstrucoes&) = delete;
  sqlite3* db_;
  int n = 0;
};

}  // namespace mercalo::teste
