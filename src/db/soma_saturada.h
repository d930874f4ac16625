// The SQL aggregate soma_saturada(x): SUM for totals of money that run over
// many rows. It adds integers with saturation at the ends of the int64 range
// (a row of a huge amount written before the bounds of core/limites.h gives a
// total at the end of the range where SUM fails with "integer overflow");
// otherwise it answers as SUM does: NULL for no row or only NULLs, an integer
// when every value is an integer, a real as soon as one is a real.
#pragma once

struct sqlite3;

namespace mercalo::db {

// Declares the aggregate on the connection; returns the SQLite result code.
int declarar_soma_saturada(sqlite3* db);

}  // namespace mercalo::db
