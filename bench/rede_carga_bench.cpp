// Load on the local-network server: the real server on 127.0.0.1, N clients
// each on one keep-alive connection, each sending a freshly sealed
// "auth.sessao" (new id, clock and nonce) as soon as the previous answer is
// whole, and opening every answer. Prints calls per second, the median and
// 99th percentile of a call for N = 1, 8 and 48, beside a bare keep-alive
// server (the floor) in the same run, with each figure's share of it.
// Target on 8 cores: at least 20,000 sealed calls/s at N=48, and no N=48
// figure below the N=8 one.
#include "apoio/carga.h"
#include "apoio/loja_de_bench.h"
#include "apoio/servidor_chao.h"

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/base64.h"
#include "core/cripto.h"
#include "core/relogio.h"
#include "rede/canal.h"
#include "rede/servidor_rede.h"
#include "rede/sessoes_remotas.h"
#include "state/permissoes.h"

namespace {

using namespace mercalo;

const char* const kChaveRede = "segredo-da-loja";
const char* const kSal = "AAECAwQFBgcICQoLDA0ODw==";

// A device's next call: a fresh id, clock and nonce; its answer must open,
// answer that id and carry the session.
struct ChamadaSelada {
  std::string token;
  const std::string& chave;
  std::string id;

  std::string pedido() {
    id = base64_codificar(bytes_aleatorios(16));
    Json p{{"token", token}, {"posto", 1}, {"metodo", "auth.sessao"}, {"params", nullptr}, {"t", agora_ms()}, {"id", id}};
    std::string corpo = json_compacto(rede::selar_resposta(chave, rede::kRotuloPedidoRede, json_compacto(p)));
    return "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(corpo.size()) + "\r\n\r\n" + corpo;
  }
  bool certa(std::string_view cabeca, std::string_view corpo) const {
    if (!cabeca.starts_with("HTTP/1.1 200 ")) return false;
    auto claro = rede::abrir_pedido_cifrado(chave, rede::kRotuloRespostaRede, ler_json_ou_nulo(std::string(corpo)));
    if (!claro) return false;
    Json r = ler_json_ou_nulo(*claro);
    return r.value("ok", false) && r.value("id", "") == id && r["dados"].is_object();
  }
};

using bench::Medida;

Medida medir(uint16_t porta, const std::string& chave, int clientes) {
  // Each device signed in as the administrator, as after its auth.login.
  Sessao s;
  s.id = 1;
  s.nome = "Ana";
  s.login = "ana";
  s.perfil = "ADMIN";
  s.permissoes = todas_permissoes();
  return bench::medir_carga(clientes, [&](asio::io_context& io, int i, const std::atomic<bool>& medir_ja,
                                          const std::atomic<bool>& parar) {
    std::string token = "carga-" + std::to_string(clientes) + "-" + std::to_string(i);
    rede::registar_pedido(token, {.endereco = "127.0.0.1"})->substituir(s);
    auto chamada = std::make_shared<ChamadaSelada>(ChamadaSelada{token, chave, {}});
    return std::make_shared<bench::ClienteDeCarga>(
        io, porta, [chamada] { return chamada->pedido(); },
        [chamada](std::string_view cabeca, std::string_view corpo) { return chamada->certa(cabeca, corpo); },
        medir_ja, parar);
  });
}

}  // namespace

int main(int argc, char** argv) {
  int so_n = argc > 1 ? std::atoi(argv[1]) : 0;
  size_t fios_servidor = argc > 2 ? size_t(std::atoi(argv[2])) : 0;
  bench::LojaDeBench loja;
  rede::ConfigRede cfg{.modo = "servidor", .chave = kChaveRede, .sal = kSal};
  rede::instalar_config_rede(cfg);
  rede::ServidorRede servidor(Estado(std::shared_ptr<EstadoApp>(), &loja.estado()), cfg,
                              {.endereco = "127.0.0.1", .porta = 0, .fios = fios_servidor});
  std::string chave = rede::derivar_chave_rede(kChaveRede, kSal);
  std::printf("Servidor de rede em 127.0.0.1:%u, %u processadores\n", servidor.porta(),
              std::thread::hardware_concurrency());
  constexpr std::array<int, 3> kClientes = {1, 8, 48};
  std::array<double, kClientes.size()> chao{};
  {
    bench::ServidorChao servidor_chao;
    ChamadaSelada amostra{"chao", chave, {}};
    std::string pedido = amostra.pedido();
    for (size_t i = 0; i < kClientes.size(); ++i) {
      if (so_n && kClientes[i] != so_n) continue;
      Medida m = bench::medir_carga(kClientes[i], [&](asio::io_context& io, int, const std::atomic<bool>& medir_ja,
                                                      const std::atomic<bool>& parar) {
        return std::make_shared<bench::ClienteDeCarga>(
            io, servidor_chao.porta(), [&pedido] { return pedido; },
            [](std::string_view cabeca, std::string_view) { return cabeca.starts_with("HTTP/1.1 200 "); }, medir_ja,
            parar);
      });
      chao[i] = m.chamadas_por_segundo;
      std::printf("chão (servidor nu)  N=%-3d %9.0f chamadas/s  p50 %6.3f ms  p99 %6.3f ms\n", kClientes[i],
                  m.chamadas_por_segundo, m.p50_ms, m.p99_ms);
      std::fflush(stdout);
    }
  }
  double com_8 = 0;
  for (size_t i = 0; i < kClientes.size(); ++i) {
    int n = kClientes[i];
    if (so_n && n != so_n) continue;
    Medida m = medir(servidor.porta(), chave, n);
    std::printf("auth.sessao selado N=%-3d %9.0f chamadas/s  %5.1f %% do chão  p50 %6.3f ms  p99 %6.3f ms  falhas %zu\n",
                n, m.chamadas_por_segundo, chao[i] > 0 ? 100 * m.chamadas_por_segundo / chao[i] : 0, m.p50_ms,
                m.p99_ms, m.falhas);
    if (n == 8) com_8 = m.chamadas_por_segundo;
    if (n == 48 && com_8 > 0) std::printf("de 8 para 48 clientes: %+.1f %%\n", 100 * (m.chamadas_por_segundo / com_8 - 1));
    std::fflush(stdout);
  }
  return 0;
}
