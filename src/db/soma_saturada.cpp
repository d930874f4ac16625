/*
 * Adds up a group's values in a state that SQLite keeps between rows: somar_linha feeds an integer
 * and a real total side by side, and terminar_soma picks which one to answer.
 */
#include "db/soma_saturada.h"

#include <sqlite3.h>

#include <cstdint>

#include "core/dinheiro.h"

namespace mercalo::db {

namespace {

// SQLite hands this out zero-filled and runs no constructor, so all zeros must mean an empty sum.
struct SomaSaturada {
  int64_t inteiro;
  double real;
  bool algum;
  bool com_real;
};

void somar_linha(sqlite3_context* ctx, int, sqlite3_value** args) {
  const int tipo = sqlite3_value_numeric_type(args[0]);
  if (tipo == SQLITE_NULL) return;
  auto* s = static_cast<SomaSaturada*>(sqlite3_aggregate_context(ctx, sizeof(SomaSaturada)));
  if (!s) return sqlite3_result_error_nomem(ctx);
  s->algum = true;
  if (tipo == SQLITE_INTEGER) {
    const int64_t v = sqlite3_value_int64(args[0]);
    s->inteiro = soma_saturada(s->inteiro, v);
    // Integers count here too, so a late real loses nothing: 1, 2, 0.5 gives 3.5.
    s->real += double(v);
  } else {
    s->com_real = true;
    s->real += sqlite3_value_double(args[0]);
  }
}

void terminar_soma(sqlite3_context* ctx) {
  // Size 0 allocates nothing, so a group without rows or with only NULLs has no state here.
  auto* s = static_cast<SomaSaturada*>(sqlite3_aggregate_context(ctx, 0));
  if (!s || !s->algum) return sqlite3_result_null(ctx);
  if (s->com_real) return sqlite3_result_double(ctx, s->real);
  sqlite3_result_int64(ctx, s->inteiro);
}

}  // namespace

int declarar_soma_saturada(sqlite3* db) {
  return sqlite3_create_function_v2(db, "soma_saturada", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                                    &somar_linha, &terminar_soma, nullptr);
}

}  // namespace mercalo::db
