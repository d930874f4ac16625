#include "db/escrita_do_programa.h"

#include <sqlite3.h>

namespace mercalo::db {

namespace {

void escrita_do_programa(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 1); }

}  // namespace

int declarar_escrita_do_programa(sqlite3* db) {
  // Innocuous: triggers may call it even where the schema is not trusted
  // (trusted_schema off). Deterministic: a statement reckons it once.
  return sqlite3_create_function_v2(db, "escrita_do_programa", 0,
                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                    &escrita_do_programa, nullptr, nullptr, nullptr);
}

}  // namespace mercalo::db
