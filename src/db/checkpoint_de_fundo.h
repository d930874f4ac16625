// The write-ahead log's checkpoints of one database file, run on a thread of
// their own instead of inside the commit that happens to pass the threshold.
// The writing connections of a pool are watched (SQLite's own automatic
// checkpoint is off on them): each commit notes the log's size and, once a
// threshold of pages is waiting to be copied, wakes the thread, which copies
// the log back into the file (PASSIVE: writers and readers go on meanwhile).
// It also does so after a short quiet time. When the log has grown very large
// it is restarted as soon as the writing pauses (and truncated, when a long
// reader let it grow far past that). Under constant writing the passive copy
// never reaches the log's end: past a larger size the little that is left is
// copied holding the file's write turn, for a few milliseconds. Every commit
// stays in the log as before; only where the copy runs changes. Closing the
// last connection checkpoints as ever.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace mercalo::db {

class Conexao;
class FilaDeEscrita;

class CheckpointDeFundo {
 public:
  // `limiar` pages waiting in the log wake the thread; a log of four times
  // as many is restarted when the writing pauses (one of six times as many
  // also truncated), one of sixteen times as many even while it goes on.
  // Opens its own connection to the file now.
  CheckpointDeFundo(const std::string& caminho, int limiar);
  // Stops and joins the thread and closes its connection.
  ~CheckpointDeFundo();
  CheckpointDeFundo(const CheckpointDeFundo&) = delete;
  CheckpointDeFundo& operator=(const CheckpointDeFundo&) = delete;

  // Turns SQLite's automatic checkpoint off on a writing connection and has
  // its commits report here. The connection must close before this does.
  void vigiar(Conexao& c);

  // Checkpoints this thread ran, those of them that restarted the log, and
  // those that also truncated it.
  uint64_t feitos() const { return feitos_.load(); }
  uint64_t recomecos() const { return recomecos_.load(); }
  uint64_t truncados() const { return truncados_.load(); }
  std::thread::id fio() const { return fio_.get_id(); }
  // Pages the watched connections' commits added to the log, and those
  // commits. A commit that restarts the log is counted by the log's size
  // after it, so one that writes more pages than the log held before is
  // counted short: rare, and only right after a restart.
  uint64_t paginas_escritas() const;
  uint64_t commits() const;

 private:
  static int ao_escrever(void* eu, sqlite3* db, const char* base, int paginas);
  int por_copiar() const;  // with m_ held
  void correr();
  bool fazer();
  bool recomecar(bool truncar);

  std::unique_ptr<Conexao> c_;
  const int limiar_;
  FilaDeEscrita& fila_;  // the file's write turn (db/vez_de_escrita.h)
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool parar_ = false;
  bool novos_ = false;     // commits since the last round
  int log_ = 0;            // the log's size at the last commit, in pages
  int copiados_ = 0;       // of them, those the last round found copied
  uint64_t paginas_escritas_ = 0;
  uint64_t commits_ = 0;
  // Of the thread only: when a restart may be tried again, and the pause
  // before the next try after a failed one.
  std::chrono::steady_clock::time_point proximo_recomeco_{};
  std::chrono::milliseconds pausa_;
  std::atomic<uint64_t> feitos_{0};
  std::atomic<uint64_t> recomecos_{0};
  std::atomic<uint64_t> truncados_{0};
  std::thread fio_;
};

}  // namespace mercalo::db
