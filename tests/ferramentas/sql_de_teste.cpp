// A test-only runner of SQL on a database file that writes the fiscal record
// as the program does: its connection declares the program's own function
// (db/escrita_do_programa.cpp, compiled in), which the record's triggers ask
// of every writer. The end-to-end suites seed and read their databases with
// it. It is built beside the tests, small and without the sanitizers (the
// suites run it hundreds of times), and never shipped.
//
//   mercalo_sql_teste <base.db> [SQL]     (without SQL, read from stdin)
//
// Prints every row of every statement as the sqlite3 shell does by default
// (columns joined by "|", NULL as nothing, one row a line); fails with the
// database's message and exit code 1 on the first error.
#include <sqlite3.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "db/escrita_do_programa.h"

namespace {

int escrever_linha(void*, int colunas, char** valores, char**) {
  std::string linha;
  for (int i = 0; i < colunas; ++i) {
    if (i) linha += '|';
    if (valores[i]) linha += valores[i];
  }
  linha += '\n';
  std::fwrite(linha.data(), 1, linha.size(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "uso: %s <base.db> [SQL]\n", argv[0]);
    return 2;
  }
  const std::string sql =
      argc == 3 ? std::string(argv[2]) : std::string(std::istreambuf_iterator<char>(std::cin), {});
  sqlite3* db = nullptr;
  if (sqlite3_open(argv[1], &db) != SQLITE_OK || mercalo::db::declarar_escrita_do_programa(db) != SQLITE_OK) {
    std::fprintf(stderr, "Erro: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    return 1;
  }
  // As long as the end-to-end suites let the sqlite3 shell wait for the program's writes.
  sqlite3_busy_timeout(db, 20'000);
  char* erro = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), &escrever_linha, nullptr, &erro);
  if (rc != SQLITE_OK) std::fprintf(stderr, "Erro: %s\n", erro ? erro : sqlite3_errmsg(db));
  sqlite3_free(erro);
  sqlite3_close(db);
  return rc == SQLITE_OK ? 0 : 1;
}
