// The pool's queue (core/trabalhadores.h): its bound is on the calls waiting
// for a place, also in a burst that comes before the threads reach the queue.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "core/trabalhadores.h"

namespace mercalo {
namespace {

TEST(TrabalhadoresFila, UmaRajadaOcupaOsLugaresEAFilaEAMaisUmaERecusada) {
  constexpr size_t kLugares = 4, kFila = 16;
  std::mutex trinco;
  std::condition_variable mudou;
  bool largar = false;
  size_t a_correr = 0;
  auto parada = [&] {
    std::unique_lock l(trinco);
    ++a_correr;
    mudou.notify_all();
    mudou.wait(l, [&] { return largar; });
  };
  Trabalhadores pool(kLugares, kFila, 0);
  // One after another at once: the first threads are still starting when
  // the last calls come, and the four they will take are not waiting.
  for (size_t i = 0; i < kLugares + kFila; ++i) EXPECT_TRUE(pool.enviar(parada)) << i;
  EXPECT_FALSE(pool.enviar(parada));
  {
    std::unique_lock l(trinco);
    mudou.wait(l, [&] { return a_correr == kLugares; });
  }
  // With the four places taken the queue is still full.
  EXPECT_FALSE(pool.enviar(parada));
  {
    std::lock_guard l(trinco);
    largar = true;
  }
  mudou.notify_all();
  pool.parar();
}

}  // namespace
}  // namespace mercalo
