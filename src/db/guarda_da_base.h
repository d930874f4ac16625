// What the program's connections to one database file share to keep it the
// program's: the schema version last found to be the one its migrations make
// (db/vigia_do_esquema.h), the triggers and views allowed to run inside the
// program (db/autorizador.h), and the audit rows that a connection wrote
// outside a transaction and has not sealed yet (auditoria/selo.h): rows of
// the program, not to be taken for a stranger's by another connection's seal.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace mercalo::db {

class Executor;

struct GuardaDaBase {
  // Off while the database is opened (before and during the migrations),
  // on once its schema was compared and the migrations applied.
  std::atomic<bool> ativa{false};
  // PRAGMA schema_version when the schema was last compared; -1 none.
  std::atomic<int64_t> versao_conferida{-1};
  // The names of the triggers the program's migrations make: the only ones
  // whose writes SQLite may run inside the program once the guard is on. Set
  // before `ativa`, never changed after.
  std::set<std::string, std::less<>> conhecidos;
  // Seals the audit rows a repair of the schema wrote (db::ConfigPool::selar).
  void (*selar)(Executor& tx) = nullptr;

  std::mutex m;
  std::set<int64_t> auditoria_por_selar;  // ids, under m
};

}  // namespace mercalo::db
