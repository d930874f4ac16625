// The schema is the program's. SQLite compiles the triggers a statement
// fires from the schema its connection read from the file, and reads it
// again whenever the file's schema version moves, or when a connection
// opens; another client can change an object's text without moving that
// version (writable_schema). So at the start of every write transaction,
// under its lock, a connection that read its schema again since it was
// last compared reads it once more from the file as it stands, and that is
// compared with what the migrations of its ledger make (db/esquema.h); what
// differs is mended in a transaction of its own:
//  - a trigger, view or index that no migration makes is taken out;
//  - one of the program's that is missing or altered is put back as its
//    migration makes it;
//  - a table is put back over its rows when only its text changed (a
//    DEFAULT, CHECK, NOT NULL, collation or type: its columns, keys and
//    constraint indexes as the migrations make them), through its row in
//    the schema; one whose columns changed cannot be put back without
//    losing its rows, and every write to it is refused in the user's words
//    naming it (db/autorizador.h) until it is put back; one added is left
//    (the program never reads it), one missing is reported.
// Each finding is recorded for good in the audit log (ESQUEMA_ALHEIO,
// ESQUEMA_EM_FALTA, ESQUEMA_ALTERADO: the object's name in registo_id, what
// was found in "antes", what was put back in "depois"), where the check of
// the signature chain and the dashboard find it. A write outside any
// transaction runs in one of its own (db/conexao.h), so every write is
// compiled from a schema compared under the lock it writes with; the order
// of the guard around a write is in db/guarda_da_escrita.h. A reading
// connection compares too, before it gives out what it read
// (conferir_na_leitura).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "db/esquema.h"

namespace mercalo::db {

class Conexao;
class Executor;
struct GuardaDaBase;

// Right after "BEGIN IMMEDIATE" (db/guarda_da_escrita.h, steps 2 and 3):
// compares the schema the connection runs on, when SQLite read it again
// since the last time, and mends it (committing the mend and beginning
// again). A no-op unless the connection's guard is on. Throws Erro::db when
// the comparison fails.
void vigiar_esquema(Conexao& c);

// Inside a write transaction, under its lock, before it writes (the
// opening's, a migration's): the same comparison and mending, in that
// transaction, when SQLite read the schema again since it was last compared
// on this connection (always on a new one); gives the sentences recorded.
std::vector<std::string> conferir_na_transacao(Executor& c);

// A reading connection (query-only) whose schema SQLite read again since it
// was last compared, before it gives out anything it read: it reads the
// schema once more in a read transaction, compares it there and is marked
// compared before that snapshot ends. What differs in what a read goes
// through (a view, an index, a table the writes put back) is
// mended by a connection that may write (GuardaDaBase::reparar_por_escrita)
// and compared again; a table the writes leave as it is (added, or refused
// every write) is no reason not to read. Throws Erro::db, in the user's
// words, when it still differs, or when the read is part of a transaction
// already open (its snapshot cannot see the mend).
void conferir_na_leitura(Conexao& c);

// Told when another client keeps changing the schema under a statement, or
// a reading connection finds it other than the program's.
inline constexpr std::string_view kFraseDoEsquemaMudado =
    "A estrutura da base de dados está a ser alterada fora do Mercalo: nada foi lido nem gravado. Repita a "
    "operação.";

// Names the triggers allowed to write (every built-in migration's) and lets
// only those run, from now on.
void conhecer_gatilhos(GuardaDaBase& g);

// Turns on the comparison at every write, once the migrations are applied.
void ligar_guarda(Executor& c);

// Takes the schema as it is now as the program's (a test's own change to
// it, which the guard would otherwise undo), and turns the guard on.
void aceitar_esquema_atual(Executor& c);

}  // namespace mercalo::db
