#include "db/checkpoint_de_fundo.h"

#include <sqlite3.h>

#include <chrono>

#include "db/conexao.h"
#include "db/vez_de_escrita.h"

namespace mercalo::db {

namespace {
// Quiet time after which what the log holds is copied back anyway.
constexpr std::chrono::milliseconds kSossego{500};
// How long the truncation waits in line for the file's write turn.
constexpr std::chrono::milliseconds kEsperaDaVez{1'000};
// Past this many times the threshold, the log is restarted and truncated.
constexpr int kMuitoGrande = 4;
}  // namespace

CheckpointDeFundo::CheckpointDeFundo(const std::string& caminho, int limiar)
    : c_(std::make_unique<Conexao>(caminho)), limiar_(limiar), fila_(fila_de_escrita(caminho)) {
  // It never writes; its checkpoints do not wait for readers or writers:
  // whatever they hold back is left for the next round.
  sqlite3_wal_autocheckpoint(c_->bruto(), 0);
  sqlite3_busy_timeout(c_->bruto(), 0);
  fio_ = std::thread([this] { correr(); });
}

CheckpointDeFundo::~CheckpointDeFundo() {
  {
    std::lock_guard lk(m_);
    parar_ = true;
  }
  cv_.notify_one();
  fio_.join();
}

void CheckpointDeFundo::vigiar(Conexao& c) {
  sqlite3_wal_autocheckpoint(c.bruto(), 0);
  sqlite3_wal_hook(c.bruto(), &CheckpointDeFundo::ao_escrever, this);
}

// Runs in the committing thread, right after its commit: notes and wakes only.
int CheckpointDeFundo::ao_escrever(void* eu, sqlite3*, const char*, int paginas) {
  auto& self = *static_cast<CheckpointDeFundo*>(eu);
  bool acordar;
  {
    std::lock_guard lk(self.m_);
    self.paginas_ = paginas;
    acordar = paginas >= self.limiar_;
  }
  if (acordar) self.cv_.notify_one();
  return SQLITE_OK;
}

void CheckpointDeFundo::correr() {
  std::unique_lock lk(m_);
  bool repetir = false;  // the last round left a large log behind
  while (!parar_) {
    cv_.wait_for(lk, kSossego, [&] { return parar_ || paginas_ >= limiar_; });
    if (parar_) break;
    if (paginas_ == 0 && !repetir) continue;
    paginas_ = 0;
    lk.unlock();
    repetir = !fazer();
    lk.lock();
  }
}

// Copies the log back; restarts and truncates it when it has grown very
// large and all of it is in the file. False when it stays very large.
bool CheckpointDeFundo::fazer() {
  sqlite3* db = c_->bruto();
  int log = 0, copiados = 0;
  if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copiados) != SQLITE_OK) return true;
  ++feitos_;
  if (log < kMuitoGrande * limiar_) return true;
  // A reader still needs frames that are not in the file yet: later.
  if (copiados < log) return false;
  // The truncation holds the write lock for a moment: writers wait for it
  // in line, as for any writer, instead of polling SQLite's lock.
  const bool vez = tomar_vez(fila_, kEsperaDaVez);
  const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log, &copiados);
  if (vez) largar_vez(fila_);
  if (rc != SQLITE_OK) return false;
  ++feitos_;
  ++truncados_;
  return true;
}

}  // namespace mercalo::db
