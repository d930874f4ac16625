// The pool's work at rest (core/trabalhadores.h): once no call has run for a
// moment, on each thread that ran calls since.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "core/trabalhadores.h"

namespace mercalo {
namespace {

using namespace std::chrono_literals;

TEST(TrabalhadoresEmSossego, CadaFioQueTrabalhouCorreUmaVezDepoisDeCadaVagaENuncaComUmaChamadaEmCurso) {
  std::mutex trinco;
  std::condition_variable mudou;
  std::map<std::thread::id, int> chamadas_por_fio, sossegos_por_fio;
  int sossegos = 0, em_curso = 0, com_chamada_em_curso = 0;
  Trabalhadores pool(4, 64, 0);
  pool.ao_sossegar(100ms, [&] {
    std::lock_guard l(trinco);
    ++sossegos;
    ++sossegos_por_fio[std::this_thread::get_id()];
    if (em_curso > 0) ++com_chamada_em_curso;
    mudou.notify_all();
  });
  // `juntas` calls held until all of them run at once (so on as many threads), the first held `dura` longer.
  int chegadas = 0;
  auto vaga = [&](int juntas, std::chrono::milliseconds dura) {
    {
      std::lock_guard l(trinco);
      chegadas = 0;
    }
    for (int i = 0; i < juntas; ++i)
      ASSERT_TRUE(pool.enviar([&, i, juntas, dura] {
        std::unique_lock l(trinco);
        ++chamadas_por_fio[std::this_thread::get_id()];
        ++em_curso;
        ++chegadas;
        mudou.notify_all();
        mudou.wait(l, [&] { return chegadas == juntas; });
        if (i == 0) mudou.wait_for(l, dura, [] { return false; });
        --em_curso;
        if (em_curso == 0) mudou.notify_all();
      }));
  };
  auto esperar_sossegos = [&](int n) {
    std::unique_lock l(trinco);
    return mudou.wait_for(l, 20s, [&] { return sossegos >= n && em_curso == 0; });
  };

  // Four threads at once, one of them outlasting the quiet the others leave.
  vaga(4, 400ms);
  ASSERT_TRUE(esperar_sossegos(4));
  {
    std::lock_guard l(trinco);
    EXPECT_EQ(sossegos_por_fio, chamadas_por_fio);
  }
  // One call: only its thread has something to give back.
  vaga(1, 0ms);
  ASSERT_TRUE(esperar_sossegos(5));
  pool.parar();
  EXPECT_EQ(sossegos, 5);
  EXPECT_EQ(com_chamada_em_curso, 0);
}

}  // namespace
}  // namespace mercalo
