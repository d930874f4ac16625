#include "db/checkpoint_de_fundo.h"

#include <sqlite3.h>

#include <algorithm>
#include "db/conexao.h"
#include "db/vez_de_escrita.h"

namespace mercalo::db {

namespace {
// Quiet time after which what the log holds is copied back anyway.
constexpr std::chrono::milliseconds kSossego{500};
// A restart that failed (a reader took longer than the wait below) is
// tried again after a pause that doubles with each failure, up to the quiet
// time: a long report is not met by a wait for every commit.
constexpr std::chrono::milliseconds kPrimeiraPausa{10};
// How long a restart waits in line for the file's write turn.
constexpr std::chrono::milliseconds kEsperaDaVez{1'000};
// Past this many times the threshold, the log is restarted once the writing
// pauses: the next commit writes from its start again, over pages of the
// file the system already holds in memory. With nothing left to copy, the
// restart keeps the writers waiting for no copy and no sync.
constexpr int kMuitoGrande = 4;
// Past this many, it is restarted even while commits follow one another
// with no pause: what they added since the copy is copied and both files
// synced holding the write turn, some milliseconds for which every writer
// waits, so this happens as seldom as the log's size allows.
constexpr int kSemPausa = 16;
// A log this large when the writing pauses (a long reader held it back) is
// also truncated, so the file does not stay that large; past twice the size
// above, even when the writing goes on. Not every time: after a truncation
// each commit's pages make the file grow again, which costs more than
// writing over pages it already has.
constexpr int kGrandeDemais = 6;
// Readers that began before a restart still read old pages of the log:
// it waits for them to end in short steps, 2 ms in all, while the writers
// wait in line; a reader that takes longer makes it try again later.
constexpr std::chrono::microseconds kPassoDaEspera{100};
constexpr int kPassos = 20;

// The busy handler of a restart, told how many steps it has waited.
int esperar_por_leitores(void*, int passos) {
  if (passos >= kPassos) return 0;
  std::this_thread::sleep_for(kPassoDaEspera);
  return 1;
}
}  // namespace

CheckpointDeFundo::CheckpointDeFundo(const std::string& caminho, int limiar)
    : c_(std::make_unique<Conexao>(caminho)), limiar_(limiar), fila_(fila_de_escrita(caminho)), pausa_(kPrimeiraPausa) {
  // It never writes. Its passive copies wait for no one: what readers still
  // hold back is left for the next round.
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

uint64_t CheckpointDeFundo::paginas_escritas() const {
  std::lock_guard lk(m_);
  return paginas_escritas_;
}

uint64_t CheckpointDeFundo::commits() const {
  std::lock_guard lk(m_);
  return commits_;
}

// A log smaller than what was copied of it has been restarted since.
int CheckpointDeFundo::por_copiar() const { return log_ >= copiados_ ? log_ - copiados_ : log_; }

// Runs in the committing thread, right after its commit: notes and wakes only.
int CheckpointDeFundo::ao_escrever(void* eu, sqlite3*, const char*, int paginas) {
  auto& self = *static_cast<CheckpointDeFundo*>(eu);
  bool acordar;
  {
    std::lock_guard lk(self.m_);
    // The log holds what it held and this commit's pages, or only these
    // when the commit restarted it.
    self.paginas_escritas_ += uint64_t(paginas > self.log_ ? paginas - self.log_ : paginas);
    ++self.commits_;
    self.log_ = paginas;
    self.novos_ = true;
    acordar = self.por_copiar() >= self.limiar_;
  }
  if (acordar) self.cv_.notify_one();
  return SQLITE_OK;
}

void CheckpointDeFundo::correr() {
  std::unique_lock lk(m_);
  bool repetir = false;  // the last round left a very large log behind
  while (!parar_) {
    cv_.wait_for(lk, kSossego, [&] { return parar_ || (novos_ && por_copiar() >= limiar_); });
    if (parar_) break;
    if (!novos_ && !repetir) continue;
    novos_ = false;
    lk.unlock();
    repetir = !fazer();
    lk.lock();
  }
}

// Copies the log back, and restarts it when it has grown very large. False
// when it stays very large.
bool CheckpointDeFundo::fazer() {
  int log = 0, copiados = 0;
  if (sqlite3_wal_checkpoint_v2(c_->bruto(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copiados) != SQLITE_OK)
    return true;
  ++feitos_;
  bool quieto;  // no commit came while the copy ran: it reached the log's end
  {
    std::lock_guard lk(m_);
    copiados_ = copiados;
    quieto = !novos_;
  }
  if (log < kMuitoGrande * limiar_) return true;
  if (!quieto && log < kSemPausa * limiar_) return false;
  // A second copy, without the turn, takes what came during the first, so
  // that less is left to copy holding it.
  if (!quieto) sqlite3_wal_checkpoint_v2(c_->bruto(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return recomecar(log >= (quieto ? kGrandeDemais : 2 * kSemPausa) * limiar_);
}

// The log is restarted (and truncated, when asked) holding the write turn,
// which writers wait for in line, as for any writer, instead of polling
// SQLite's lock. When commits went on while the passive copy ran, it ended
// short of the log's end, and the rest is copied meanwhile.
bool CheckpointDeFundo::recomecar(bool truncar) {
  const auto agora = std::chrono::steady_clock::now();
  if (agora < proximo_recomeco_) return false;
  const bool vez = tomar_vez(fila_, kEsperaDaVez);
  // Set anew for each try, which counts its steps from naught.
  sqlite3_busy_handler(c_->bruto(), &esperar_por_leitores, nullptr);
  const int rc = sqlite3_wal_checkpoint_v2(c_->bruto(), nullptr,
                                           truncar ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_RESTART, nullptr,
                                           nullptr);
  if (rc == SQLITE_OK) {
    std::lock_guard lk(m_);
    log_ = copiados_ = 0;
  }
  if (vez) largar_vez(fila_);
  if (rc != SQLITE_OK) {
    proximo_recomeco_ = agora + pausa_;
    pausa_ = std::min(2 * pausa_, kSossego);
    return false;
  }
  pausa_ = kPrimeiraPausa;
  ++feitos_;
  ++recomecos_;
  if (truncar) ++truncados_;
  return true;
}

}  // namespace mercalo::db
