// The write-ahead log's checkpoints of one database file, run on a thread of
// their own instead of inside the commit that happens to pass the threshold.
// The writing connections of a pool are watched (SQLite's own automatic
// checkpoint is off on them): each commit notes the log's size and, past the
// threshold, wakes the thread, which copies the log back into the file
// (PASSIVE: writers and readers go on meanwhile). It also does so after a
// short quiet time, and when the log has grown very large it restarts and
// truncates it while no reader needs it, so constant writing cannot make it
// grow without bound. Every commit stays in the log as before; only where
// the copy runs changes. Closing the last connection checkpoints as ever.
#pragma once
#include <atomic>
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
  // `limiar` pages in the log wake the thread; four times as many make it
  // truncate the log. Opens its own connection to the file now.
  CheckpointDeFundo(const std::string& caminho, int limiar);
  // Stops and joins the thread and closes its connection.
  ~CheckpointDeFundo();
  CheckpointDeFundo(const CheckpointDeFundo&) = delete;
  CheckpointDeFundo& operator=(const CheckpointDeFundo&) = delete;

  // Turns SQLite's automatic checkpoint off on a writing connection and has
  // its commits report here. The connection must close before this does.
  void vigiar(Conexao& c);

  // Checkpoints this thread ran, and those of them that truncated the log.
  uint64_t feitos() const { return feitos_.load(); }
  uint64_t truncados() const { return truncados_.load(); }
  std::thread::id fio() const { return fio_.get_id(); }

 private:
  static int ao_escrever(void* eu, sqlite3* db, const char* base, int paginas);
  void correr();
  bool fazer();

  std::unique_ptr<Conexao> c_;
  const int limiar_;
  FilaDeEscrita& fila_;  // the file's write turn (db/vez_de_escrita.h)
  std::mutex m_;
  std::condition_variable cv_;
  bool parar_ = false;
  int paginas_ = 0;  // the log's size at the last commit not yet checkpointed; 0 when none
  std::atomic<uint64_t> feitos_{0};
  std::atomic<uint64_t> truncados_{0};
  std::thread fio_;
};

}  // namespace mercalo::db
