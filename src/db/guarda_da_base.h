// What the program's connections to one database file share to keep it the
// program's: the triggers allowed to run inside the program and the tables
// no write may go to (db/autorizador.h), whether every write transaction first makes sure its
// connection runs on the program's schema (db/vigia_do_esquema.h), and the
// audit rows that a connection wrote outside a transaction and has not
// sealed yet (auditoria/selo.h): rows of the program, not to be taken for a
// stranger's by another connection's seal.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/esquema.h"

namespace mercalo::db {

class Executor;

struct GuardaDaBase {
  // On from the opening of the database, before its migrations run: SQLite
  // may run inside the program only the writes of the triggers named in
  // `conhecidos`. Set after `conhecidos`, which never changes after.
  std::atomic<bool> so_gatilhos_conhecidos{false};
  // The names of every trigger a built-in migration makes, including those a
  // later migration takes out again (they run while an old file is upgraded).
  std::set<std::string, std::less<>> conhecidos;
  // On once the migrations are applied: every write transaction first makes
  // sure its connection runs on the program's schema.
  std::atomic<bool> ativa{false};
  // Tables altered outside the program that could not be put back
  // (db/vigia_do_esquema.h): no statement that writes to them is compiled.
  // Set at every comparison of the schema.
  bool tabela_recusada(std::string_view tabela) {
    if (!recusa_tabelas.load(std::memory_order_acquire)) return false;
    std::lock_guard trava(m);
    return tabelas_recusadas.count(tabela) > 0;
  }
  void recusar_tabelas(std::set<std::string, std::less<>> tabelas) {
    std::lock_guard trava(m);
    tabelas_recusadas = std::move(tabelas);
    recusa_tabelas.store(!tabelas_recusadas.empty(), std::memory_order_release);
  }
  // Compares the schema on a connection that may write and mends it, under
  // its lock, whatever that connection read (set by the pool): for a reading
  // connection, which cannot mend, that found a difference.
  std::function<void()> reparar_por_escrita;
  // Seals, before a commit, the audit rows a transaction added (the pool's
  // db::ConfigPool::selar); none leaves them for a later pass.
  void (*selar)(Executor& tx) = nullptr;

  std::mutex m;
  std::set<int64_t> auditoria_por_selar;  // ids, under m
  // A schema taken as the program's in place of what its migrations make
  // (a test's own change to it; at the opening, what the last migration
  // made); none for the program once open. Under m.
  std::shared_ptr<const Esquema> esquema_aceite;

 private:
  std::atomic<bool> recusa_tabelas{false};
  std::set<std::string, std::less<>> tabelas_recusadas;  // under m
};

}  // namespace mercalo::db
