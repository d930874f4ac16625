// Helpers of the benchmarks that build a large database in one go: a
// program option of their own taken out of the command line, numbers put
// into a SQL script, and the indexes and triggers of some tables dropped
// while the rows go in.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "db/conexao.h"

namespace mercalo::bench {

// The number given as "<opcao>N" (e.g. "--artigos="), at least `minimo`, or
// `omissao`; the option is taken out of argv so the benchmark library does
// not see it.
inline int opcao_numerica(int& argc, char** argv, const std::string& opcao, int omissao, int minimo = 1) {
  int valor = omissao, n = 0;
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]).rfind(opcao, 0) == 0)
      valor = std::max(minimo, std::atoi(argv[i] + opcao.size()));
    else
      argv[n++] = argv[i];
  }
  argc = n;
  return valor;
}

// The text with every "@marca" replaced by its number.
inline std::string com_numeros(std::string sql, std::initializer_list<std::pair<std::string, int64_t>> numeros) {
  for (const auto& [marca, valor] : numeros)
    for (size_t p = sql.find(marca); p != std::string::npos; p = sql.find(marca, p))
      sql.replace(p, marca.size(), std::to_string(valor));
  return sql;
}

// Drops the indexes and triggers of `tabelas` (a SQL list of names, e.g.
// "'artigos', 'stock'") and gives the statements that make them again, to be
// run once the rows are in: an index is then sorted once instead of grown
// row by row, and no trigger runs per row. The connection's page cache is
// made large enough to hold the whole insert (put back by refazer_esquema).
inline std::vector<std::string> largar_esquema(db::Executor& tx, const std::string& tabelas) {
  tx.executar_script("PRAGMA cache_size = -1048576");  // 1 GiB
  std::vector<std::string> criar;
  std::vector<std::string> largar;
  {
    auto q = tx.consultar(
        "SELECT upper(type), name, sql FROM sqlite_schema WHERE type IN ('index', 'trigger') AND sql IS NOT NULL "
        "AND tbl_name IN (" + tabelas + ")");
    while (q.passo()) {
      largar.push_back("DROP " + q.texto(0) + " " + q.texto(1));
      criar.push_back(q.texto(2));
    }
  }
  for (const auto& l : largar) tx.executar_script(l);
  return criar;
}

inline void refazer_esquema(db::Executor& tx, const std::vector<std::string>& criar) {
  for (const auto& c : criar) tx.executar_script(c);
  tx.executar_script("PRAGMA cache_size = -2000");  // the default again, which frees the rest
}

}  // namespace mercalo::bench
