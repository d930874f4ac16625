// The write barrier over the whole database: every table of the program's
// schema gets three triggers, trg_programa_<table>_ins, _upd and _del, that
// refuse an INSERT, UPDATE or DELETE from a connection that is not the
// program's (db/escrita_do_programa.h). The fiscal record's tables have had
// theirs, with their own sentence, since an earlier migration; the rest are
// made here from the schema itself, so a table a later migration adds gets
// them in the same transaction.
//
// Left out, as SQLite allows no trigger on them: the full-text index of the
// articles (a virtual table) and its shadow tables, which only the index's
// own module writes, and SQLite's own tables.
#pragma once
#include <cstdint>

namespace mercalo::db {

class Executor;

// The migration from which every table has the barrier: from it on, each
// migration applied (and each schema rebuilt for comparison) ends with
// erguer_barreira().
constexpr int64_t kVersaoDaBarreiraGeral = 94;

// Creates the triggers each table still lacks.
void erguer_barreira(Executor& c);

}  // namespace mercalo::db
