// The guard around every write on the program's file. Every write
// transaction the program opens (a write of its own outside any transaction,
// a db::Transacao, the call's transaction) goes through it, in this order:
//  1. the lock: the file's write turn (db/vez_de_escrita.h), then "BEGIN
//     IMMEDIATE"; no other client can change the schema until it ends;
//  2. compare: a connection that SQLite made read its schema again since it
//     was last compared reads it once more, under that lock, and compares it
//     with what the migrations of its ledger make (db/vigia_do_esquema.h);
//  3. mend: what differs is mended and recorded, and the mend commits on its
//     own at once, whatever becomes of the write that found it; the lock is
//     taken again and the schema compared again (what could not be mended
//     is not tried twice);
//  4. write: the caller's statements, compiled from the schema just
//     compared; the connection's own hooks (the call's transaction opening
//     at its first write) stay out of steps 1 to 3;
//  5. seal: the audit rows the transaction added are sealed, then it commits.
#pragma once

namespace mercalo::db {

class Conexao;
class Executor;

// Steps 1 to 3, on a connection outside any transaction.
void abrir_escrita(Conexao& c);

// Step 5, for the transaction open on `c` (`tx` runs the seal's SQL on it).
void confirmar_escrita(Conexao& c, Executor& tx);

}  // namespace mercalo::db
