// The schema is the program's. Before the migrations at start-up and at the
// start of every write whenever the schema changed since it was last
// compared (PRAGMA schema_version, read under the write lock), the database's
// schema is compared with what the migrations of its ledger make
// (db/esquema.h), and what differs is mended in a transaction of its own:
//  - a trigger, view or index that no migration makes is taken out;
//  - one of the program's that is missing or altered is put back as its
//    migration makes it;
//  - a table cannot be put back without its rows: one added is left (the
//    program never reads it), one altered or missing is reported.
// Each finding is recorded for good in the audit log (ESQUEMA_ALHEIO,
// ESQUEMA_EM_FALTA, ESQUEMA_ALTERADO: the object's name in registo_id, what
// was found in "antes", what was put back in "depois"), where the check of
// the signature chain and the dashboard find it.
#pragma once
#include <string>
#include <vector>

#include "db/esquema.h"

namespace mercalo::db {

class Conexao;
class Executor;

// Inside a write transaction just begun (or before a write outside one),
// compares the schema when it changed and mends it. A no-op unless the
// connection's guard is on. Throws Erro::db when the comparison fails.
void vigiar_esquema(Conexao& c);

// Compares and mends now, on a connection outside any transaction, in a
// transaction of its own; gives the sentences recorded (none when the schema
// is the migrations'). For the opening of the database, before its
// migrations. A database without a ledger (new) or whose ledger names a
// version this program does not carry is left as it is.
std::vector<std::string> conferir_esquema(Executor& c);

// Marks the schema as it is now as compared, with the names of the
// triggers allowed to write, and turns the guard on.
void ligar_guarda(Executor& c);

}  // namespace mercalo::db
