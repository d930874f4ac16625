// Load on the browser door: the real server core and door on 127.0.0.1, N
// clients each on one keep-alive connection, calling as fast as answers come.
// Prints calls per second, the median and 99th percentile of a call, and the
// process's resident memory, for N = 1, 8, 48 and 192, for "auth.sessao"
// (signed in) and for "artigos.listar" of 20 rows; for comparison, the
// "imprimir" command, which passes the same checks but runs no service; and,
// first, a bare keep-alive server (the floor) in the same run, with each
// figure's share of the floor at the same N.
// Targets: auth.sessao at N=48 at least 40 % of the floor; from 8 to 48 to 192
// clients no figure falls by more than 10 %; artigos.listar p99 at N=192 under
// 50 ms; resident memory under 150 MiB.
#include "apoio/carga.h"
#include "apoio/loja_de_bench.h"
#include "apoio/servidor_chao.h"

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "db/migracoes.h"
#include "lib/porta_janela.h"

namespace {



long memoria_residente_mib() {
  std::ifstream f("/proc/self/status");
  std::string linha;
  while (std::getline(f, linha))
    if (linha.starts_with("VmRSS:")) return std::stol(linha.substr(6)) / 1024;
  return -1;
}

using mercalo::bench::Medida;

Medida medir(uint16_t porta, const std::string& pedido, int clientes) {
  return mercalo::bench::medir_carga(clientes, [&](asio::io_context& io, int, const std::atomic<bool>& medir_ja,
                                          const std::atomic<bool>& parar) {
    return std::make_shared<mercalo::bench::ClienteDeCarga>(
        io, porta, [&pedido] { return pedido; },
        [](std::string_view cabeca, std::string_view) { return cabeca.starts_with("HTTP/1.1 200 "); }, medir_ja,
        parar);
  });
}

std::string pedido_rpc(const std::string& token, const std::string& corpo) {
  return "POST /janela/rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(corpo.size()) + "\r\n\r\n" + corpo;
}

}  // namespace

int main(int argc, char** argv) {
  // Optional: the first word of a call's name and one N, to look at one case.
  std::string so_chamada = argc > 1 ? argv[1] : "";
  int so_n = argc > 2 ? std::atoi(argv[2]) : 0;
  using namespace mercalo;
  bench::LojaDeBench loja([](const db::Pool& pool) {
    auto tx = db::iniciar_transacao(pool);
    tx.executar_script(R"(
      INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Ana', 'ana', 'x', 'ADMIN');
      WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
      INSERT INTO artigos (id, referencia, codigo_barras, descricao, taxa_iva_id, preco1, pvp1, custo_medio)
        SELECT i, 'R' || i, '560' || printf('%010d', i), 'Artigo de carga ' || i, 1, 10000 + i, NULL, 5000 FROM n;
    )");
    tx.commit();
  });
  std::string modelo = (std::filesystem::temp_directory_path() / "mercalo-porta-XXXXXX").string();
  std::filesystem::path pasta = mkdtemp(modelo.data());
  loja.estado().pasta_dados = pasta;
  {
    PortaJanela porta(Estado(std::shared_ptr<EstadoApp>(), &loja.estado()), 0);
    struct Chamada {
      const char* nome;
      std::string pedido;
    } chamadas[] = {
        {"auth.sessao", pedido_rpc(porta.token(), R"({"method":"auth.sessao","params":null})")},
        {"artigos.listar (20 linhas)", pedido_rpc(porta.token(), R"({"method":"artigos.listar","params":{"limite":20}})")},
        // The server core alone: the same checks of head and token, no service.
        {"imprimir (só o núcleo)", pedido_rpc(porta.token(), "{}").replace(0, 16, "POST /janela/imprimir")},
    };
    std::printf("Porta da janela em 127.0.0.1:%u, %u processadores\n", porta.porta(),
                std::thread::hardware_concurrency());
    constexpr std::array<int, 4> kClientes = {1, 8, 48, 192};
    std::array<double, kClientes.size()> chao{};
    {
      bench::ServidorChao servidor_chao;
      std::string pedido = pedido_rpc(porta.token(), R"({"method":"auth.sessao","params":null})");
      for (size_t i = 0; i < kClientes.size(); ++i) {
        if (so_n && kClientes[i] != so_n) continue;
        Medida m = medir(servidor_chao.porta(), pedido, kClientes[i]);
        chao[i] = m.chamadas_por_segundo;
        std::printf("%-28s N=%-3d %9.0f chamadas/s  p50 %6.3f ms  p99 %6.3f ms\n", "chão (servidor nu)", kClientes[i],
                    m.chamadas_por_segundo, m.p50_ms, m.p99_ms);
        std::fflush(stdout);
      }
    }
    long pico = 0;
    for (const auto& c : chamadas) {
      if (!std::string(c.nome).starts_with(so_chamada)) continue;
      double anterior = 0, maior_queda = 0;
      for (size_t i = 0; i < kClientes.size(); ++i) {
        int n = kClientes[i];
        if (so_n && n != so_n) continue;
        Medida m = medir(porta.porta(), c.pedido, n);
        long rss = memoria_residente_mib();
        pico = std::max(pico, rss);
        std::printf(
            "%-28s N=%-3d %9.0f chamadas/s  %5.1f %% do chão  p50 %6.3f ms  p99 %6.3f ms  falhas %zu  RSS %ld MiB\n",
            c.nome, n, m.chamadas_por_segundo, chao[i] > 0 ? 100 * m.chamadas_por_segundo / chao[i] : 0, m.p50_ms,
            m.p99_ms, m.falhas, rss);
        if (n >= 48 && anterior > 0) maior_queda = std::max(maior_queda, 1 - m.chamadas_por_segundo / anterior);
        if (n >= 8) anterior = m.chamadas_por_segundo;
        std::fflush(stdout);
      }
      if (!so_n) std::printf("%-28s maior queda de 8 para 48 para 192 clientes: %.1f %%\n", c.nome, 100 * maior_queda);
    }
    std::printf("Memória residente máxima: %ld MiB\n", pico);
  }
  std::filesystem::remove_all(pasta);
  return 0;
}
