#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "core/faixa_lenta.h"
#include "core/processadores.h"

namespace mercalo {
namespace {

TEST(FaixaLenta, LugaresPelosProcessadoresDoProcesso) {
  struct Caso {
    size_t ativos;
    unsigned processadores;
    size_t lugares;
  } casos[] = {
      {8, 6, 2},    // a pool sized for eight on six processors
      {8, 2, 1},    // at least one, also on one or two processors
      {8, 1, 1},
      {1, 16, 1},   // a pool of one still has its one place
      {2, 16, 1},   // at most half the pool
      {8, 32, 4},
      {16, 12, 4},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.ativos << " ativos, " << c.processadores << " processadores");
    EXPECT_EQ(lugares_da_faixa_lenta(c.ativos, c.processadores), c.lugares);
  }
}

// A pool of eight: as many slow calls run at once as the lane has places for
// this process; the others wait for a place, not for a worker, so a quick call
// is still served beside them.
TEST(FaixaLenta, OPoolDaAFaixaOsLugaresDosSeusProcessadores) {
  const size_t lugares = lugares_da_faixa_lenta(8, processadores_disponiveis());
  std::mutex trinco;
  std::condition_variable mudou;
  size_t chegaram = 0, dentro = 0, maximo = 0, sairam = 0;
  bool largar = false;
  std::promise<void> rapida;
  Trabalhadores trabalhadores(8, 32, 8);
  for (int i = 0; i < 8; ++i)
    ASSERT_TRUE(trabalhadores.enviar([&] {
      {
        std::lock_guard l(trinco);
        ++chegaram;
        mudou.notify_all();
      }
      FaixaLenta lenta;
      std::unique_lock l(trinco);
      maximo = std::max(maximo, ++dentro);
      mudou.notify_all();
      mudou.wait(l, [&] { return largar; });
      --dentro;
      ++sairam;
      mudou.notify_all();
    }));
  {
    std::unique_lock l(trinco);
    EXPECT_TRUE(mudou.wait_for(l, std::chrono::seconds(10), [&] { return chegaram == 8 && dentro >= lugares; }));
  }
  EXPECT_TRUE(trabalhadores.enviar([&] { rapida.set_value(); }));
  EXPECT_EQ(rapida.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  std::unique_lock l(trinco);
  EXPECT_EQ(maximo, lugares);
  largar = true;  // also after a failure: the pool joins its threads when it goes
  mudou.notify_all();
  EXPECT_TRUE(mudou.wait_for(l, std::chrono::seconds(10), [&] { return sairam == 8; }));
}

}  // namespace
}  // namespace mercalo
