// A bounded pool of threads that run calls: at most `ativos` of them run at
// once, and at most `fila` calls wait for a turn; past that a call is refused
// at once, never left to wait without end.
// A call that waits for slow outside work (a mail server, a download, a copy)
// marks the wait with EsperaLonga: while it waits it does not count among the
// running calls, so another thread takes the next call in the queue.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace mercalo {

class Trabalhadores {
 public:
  // `extra`: threads beyond `ativos` that may be started to stand in for
  // calls in a long wait.
  Trabalhadores(size_t ativos, size_t fila, size_t extra);
  ~Trabalhadores();
  Trabalhadores(const Trabalhadores&) = delete;
  Trabalhadores& operator=(const Trabalhadores&) = delete;

  // Queues a call; false (and nothing queued) when the queue is full or the
  // pool stopped. The queue holds `fila` calls waiting for a place, beyond
  // those that free places take. Threads start as the calls need them.
  bool enviar(std::function<void()> tarefa);
  // Once no call has run or waited for `apos` after some ran (the pool at
  // rest), runs `f` on each of the pool's threads that ran a call since:
  // the server gives back then the memory its calls left free in each
  // thread's own arena. Set before the first call.
  void ao_sossegar(std::chrono::milliseconds apos, std::function<void()> f);
  // Lets the running calls end, drops the queued ones and joins the threads.
  // Idempotent; the destructor does it.
  void parar();

  struct Interno;

 private:
  std::shared_ptr<Interno> interno_;
};

// While alive on a pool's thread, that thread's call counts as waiting, not
// running; elsewhere it does nothing.
class EsperaLonga {
 public:
  EsperaLonga();
  ~EsperaLonga();
  EsperaLonga(const EsperaLonga&) = delete;
  EsperaLonga& operator=(const EsperaLonga&) = delete;

 private:
  Trabalhadores::Interno* pool_;
};

}  // namespace mercalo
