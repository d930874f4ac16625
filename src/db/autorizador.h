// Only the program's own triggers write inside the program: SQLite asks this
// authoriser about every access a statement makes while it is compiled,
// naming the trigger the access comes from, and a write from a trigger the
// program's migrations do not make is refused. So a trigger put into the file
// by another client under a name of its own never runs on the program's
// connections, whatever the statement and whether or not its schema was
// compared yet: the statement is refused as it is compiled, the trigger is
// taken out (db/vigia_do_esquema.h) and the statement compiled again
// (db/conexao.h). A trigger's text put in under one of the program's names is
// the comparison's to find, before any write runs.
// A table altered outside the program that could not be put back is
// refused every write the same way, by statement or by trigger, and the
// refusal names it.
#pragma once
#include <string>

struct sqlite3;

namespace mercalo::db {

struct GuardaDaBase;

// One connection's: the guard it answers to, and the table of the last
// write refused (empty for a trigger's), for the refusal's sentence.
struct Autorizacao {
  GuardaDaBase* guarda = nullptr;
  std::string tabela_recusada;
};

void autorizar_so_o_programa(sqlite3* base, Autorizacao* autorizacao);

// The sentence of a write refused to a table that could not be put back.
std::string frase_da_tabela_recusada(const std::string& tabela);

}  // namespace mercalo::db
