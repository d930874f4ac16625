// What the program's connections to one database file share to keep it the
// program's: the triggers allowed to run inside the program
// (db/autorizador.h), whether every write transaction first makes sure its
// connection runs on the program's schema (db/vigia_do_esquema.h), and the
// audit rows that a connection wrote outside a transaction and has not
// sealed yet (auditoria/selo.h): rows of the program, not to be taken for a
// stranger's by another connection's seal.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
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
  // Seals, before a commit, the audit rows a transaction added (the pool's
  // db::ConfigPool::selar); none leaves them for a later pass.
  void (*selar)(Executor& tx) = nullptr;

  std::mutex m;
  std::set<int64_t> auditoria_por_selar;  // ids, under m
  // A schema taken as the program's in place of what its migrations make
  // (a test's own change to it; at the opening, what the last migration
  // made); none for the program once open. Under m.
  std::shared_ptr<const Esquema> esquema_aceite;
};

}  // namespace mercalo::db
