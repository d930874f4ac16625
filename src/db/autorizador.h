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
#pragma once

struct sqlite3;

namespace mercalo::db {

struct GuardaDaBase;

void autorizar_so_o_programa(sqlite3* base, GuardaDaBase* guarda);

}  // namespace mercalo::db
