// The SQL function escrita_do_programa(), which gives 1. Every connection the
// program opens declares it (db::Conexao), and only those: the triggers
// trg_programa_* of the fiscal record (documents and what settles them,
// series, document types, VAT rates, exemption reasons, import runs, signing
// keys, e-invoicing submissions, the audit log) refuse an INSERT, UPDATE or
// DELETE whenever it does not give 1, so a write from the sqlite3 shell or
// any other client fails whatever its content, while reading stays open.
#pragma once

struct sqlite3;

namespace mercalo::db {

// Declares the function on the connection; returns the SQLite result code.
int declarar_escrita_do_programa(sqlite3* db);

}  // namespace mercalo::db
