// A client workstation forwarding the window's calls to its server on
// loopback: 5,000 "setup.estado" calls through the routing entry (each a new
// connection with a freshly sealed request), spread over 1 and 8 threads.
// Prints calls per second. Target: at least 300 calls/s with one thread.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "apoio/loja_de_bench.h"
#include "core/erro.h"
#include "rede/canal.h"
#include "rede/config_rede.h"
#include "rede/encaminhar.h"
#include "rede/servidor_rede.h"

namespace {

using namespace mercalo;

constexpr int kChamadas = 5000;

// Calls per second of kChamadas forwarded calls over `fios` threads; failures counted.
double medir_encaminhamento(EstadoApp& cliente, int fios, std::atomic<int>& falhas) {
  std::atomic<int> proxima{0};
  auto inicio = std::chrono::steady_clock::now();
  std::vector<std::thread> ts;
  for (int f = 0; f < fios; ++f)
    ts.emplace_back([&] {
      while (proxima.fetch_add(1) < kChamadas) {
        try {
          if (!rede::encaminhar_rpc(cliente, "setup.estado", nullptr).valor().is_object()) ++falhas;
        } catch (const Erro&) {
          ++falhas;
        }
      }
    });
  for (auto& t : ts) t.join();
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  return kChamadas / s;
}

}  // namespace

int main() {
  bench::LojaDeBench servidor_loja;
  bench::LojaDeBench cliente;
  rede::ConfigRede cfg{.modo = "servidor", .chave = "chave-da-loja-bench", .sal = "c2FsLWRvLWJlbmNo"};
  rede::ServidorRede servidor(Estado(std::shared_ptr<EstadoApp>(), &servidor_loja.estado()), cfg,
                              {.endereco = "127.0.0.1", .porta = 0, .fios = 8});
  rede::instalar_config_rede(
      {.modo = "cliente", .porta = servidor.porta(), .servidor = "127.0.0.1", .chave = cfg.chave});
  size_t derivacoes = rede::derivacoes_chave_rede();
  for (int fios : {1, 8}) {
    std::atomic<int> falhas{0};
    double taxa = medir_encaminhamento(cliente.estado(), fios, falhas);
    std::printf("setup.estado encaminhado, %d fio(s): %8.0f chamadas/s  falhas %d\n", fios, taxa, falhas.load());
    std::fflush(stdout);
  }
  std::printf("derivações da chave de rede durante a medida: %zu\n", rede::derivacoes_chave_rede() - derivacoes);
  return 0;
}
