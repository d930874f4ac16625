// Only the program's own triggers write inside the program: SQLite asks this
// authoriser about every access a statement makes while it is compiled,
// naming the trigger the access comes from, and a write from a trigger the
// program's migrations do not make is refused. So a trigger put into the file
// by another client never runs on the program's connections, whatever the
// statement and whether or not its schema was compared yet; the statement
// that would fire it fails instead ("not authorized", db/recusas.h), and the
// next write takes it out (db/vigia_do_esquema.h).
#pragma once

struct sqlite3;

namespace mercalo::db {

struct GuardaDaBase;

void autorizar_so_o_programa(sqlite3* base, GuardaDaBase* guarda);

}  // namespace mercalo::db
