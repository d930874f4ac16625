/*
 * Brackets a write transaction: lock before schema check, seal before COMMIT, so a failed seal
 * stops the commit.
 */
#include "db/guarda_da_escrita.h"

#include "db/conexao.h"
#include "db/guarda_da_base.h"
#include "db/vigia_do_esquema.h"

namespace mercalo::db {

void abrir_escrita(Conexao& c) {
  c.controlar("BEGIN IMMEDIATE");  // 1. the lock
  vigiar_esquema(c);               // 2, 3. compare and mend
}

void confirmar_escrita(Conexao& c, Executor& tx) {
  try {
    GuardaDaBase* g = c.guarda();
    if (c.auditoria_por_selar() && g && g->selar) g->selar(tx);  // 5. seal
    c.controlar("COMMIT");
  } catch (...) {
    c.auditoria_selada();
    // No ROLLBACK is issued here; undoing the transaction falls to the caller.
    throw;
  }
  c.auditoria_selada();
}

}  // namespace mercalo::db
