// A test-only runner of SQL on a database file, through the program's own
// connection (db::Conexao), so the fiscal record takes its writes as it takes
// the program's: the end-to-end suites seed and read their databases with it.
// It is built beside the tests and never shipped.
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

#include "core/erro.h"
#include "db/conexao.h"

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
  try {
    mercalo::db::Conexao c(argv[1]);
    // As long as the end-to-end suites let the sqlite3 shell wait for the program's writes.
    sqlite3_busy_timeout(c.bruto(), 20'000);
    char* erro = nullptr;
    if (sqlite3_exec(c.bruto(), sql.c_str(), &escrever_linha, nullptr, &erro) != SQLITE_OK) {
      std::fprintf(stderr, "Erro: %s\n", erro ? erro : sqlite3_errmsg(c.bruto()));
      sqlite3_free(erro);
      return 1;
    }
  } catch (const mercalo::Erro& e) {
    std::fprintf(stderr, "Erro: %s\n", (e.causa().empty() ? e.mensagem() : e.causa()).c_str());
    return 1;
  }
  return 0;
}
