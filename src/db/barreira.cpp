/*
 * Reads the table names from the schema, then creates for each table whichever of its three
 * refusing triggers is missing by name, so running it again adds nothing.
 */
#include "db/barreira.h"

#include <string>
#include <vector>

#include "db/conexao.h"
#include "db/esquema.h"

namespace mercalo::db {

namespace {

// Set between single quotes in the trigger's SQL, so it must contain none.
constexpr const char* kRecusa = "Os dados do Mercalo só podem ser alterados pelo Mercalo.";

struct Operacao {
  const char* sufixo;
  const char* evento;
};
constexpr Operacao kOperacoes[] = {{"ins", "INSERT"}, {"upd", "UPDATE"}, {"del", "DELETE"}};

}  // namespace

void erguer_barreira(Executor& c) {
  std::vector<std::string> tabelas;
  {
    auto st = c.consultar(
        "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' AND name NOT LIKE 'sqlite\\_%' "
        "ESCAPE '\\' ORDER BY name");
    while (st.passo()) tabelas.push_back(st.texto(0));
  }
  for (const auto& tabela : tabelas)
    for (const auto& op : kOperacoes) {
      const std::string gatilho = "trg_programa_" + tabela + "_" + op.sufixo;
      if (c.inteiro("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = ?", {gatilho})) continue;
      // IS NOT makes a NULL answer refuse the write too; with <> the condition would be NULL and
      // the trigger would not fire.
      c.executar_script("CREATE TRIGGER " + identificador_sql(gatilho) + " BEFORE " + op.evento + " ON " +
                        identificador_sql(tabela) + " WHEN escrita_do_programa() IS NOT 1 BEGIN SELECT RAISE(ABORT, '" +
                        kRecusa + "'); END");
    }
}

}  // namespace mercalo::db
