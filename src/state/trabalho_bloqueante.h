// A pool of threads for blocking work (key generation, calls to outside
// services), so that the threads that serve calls stay free.
#pragma once
#include <functional>
#include <future>
#include <memory>

#include "core/trabalhadores.h"

namespace mercalo {

class TrabalhoBloqueante {
 public:
  explicit TrabalhoBloqueante(unsigned threads = 4);
  ~TrabalhoBloqueante();
  // Queues a task; it runs on one of the pool's threads.
  void enviar(std::function<void()> tarefa);

  // Runs a function on the pool and waits for its result (or its exception).
  // A call's worker that waits here leaves its place to the next call.
  template <class F>
  auto correr(F f) -> decltype(f()) {
    using R = decltype(f());
    auto tarefa = std::make_shared<std::packaged_task<R()>>(std::move(f));
    auto futuro = tarefa->get_future();
    enviar([tarefa] { (*tarefa)(); });
    EsperaLonga espera;
    return futuro.get();
  }

 private:
  struct Interno;
  std::unique_ptr<Interno> interno_;
};

}  // namespace mercalo
