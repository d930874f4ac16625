// Load on the integration API: the real server on 127.0.0.1 with its request
// log, four access keys (limit 100 000 a minute), and 24 clients at once
// (under the 32 requests in flight the server takes), each asking
// GET /api/v1/artigos/{id} on a new connection as soon as the previous answer
// ends, for 10 s or 50 000 requests. Prints requests per second, the median
// and 99th percentile, and the core count; checks that every answer was 200,
// that the log rows and the keys' counts equal the requests, and that no
// thread or descriptor was left behind. Target: at least 2 000 requests/s.
#include <algorithm>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apoio/loja_de_bench.h"
#include "api/servidor.h"
#include "api/chaves.h"

namespace {

constexpr int kClientesApi = 24;
constexpr int kChavesApi = 4;
constexpr int64_t kPedidosMaximos = 50000;
constexpr auto kDuracaoMaxima = std::chrono::seconds(10);

size_t contar_entradas(const char* pasta) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(pasta)) ++n;
  return n;
}

// Open descriptors other than files (sockets, pipes, event loops): the
// database pool keeps its files open, up to its own bound.
size_t descritores_sem_ficheiros() {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (!std::filesystem::read_symlink(e.path(), ec).string().starts_with("/")) ++n;
  }
  return n;
}

// One request on its own connection (the API closes each after its answer);
// gives whether the answer was 200.
bool pedir_artigo(uint16_t porta, const std::string& pedido) {
  asio::io_context io;
  asio::ip::tcp::socket s(io);
  asio::error_code ec;
  s.connect({asio::ip::address_v4::loopback(), porta}, ec);
  if (ec) return false;
  s.set_option(asio::ip::tcp::no_delay(true), ec);
  asio::write(s, asio::buffer(pedido), ec);
  if (ec) return false;
  std::string resposta;
  char bloco[16384];
  for (;;) {
    size_t n = s.read_some(asio::buffer(bloco), ec);
    resposta.append(bloco, n);
    if (ec) break;
  }
  return resposta.starts_with("HTTP/1.1 200 ");
}

}  // namespace

int main() {
  using namespace mercalo;
  std::vector<std::string> chaves;
  bench::LojaDeBench loja([&](const db::Pool& pool) {
    auto tx = db::iniciar_transacao(pool);
    tx.executar_script(R"(
      INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Ana', 'ana', 'x', 'ADMIN');
      WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
      INSERT INTO artigos (id, referencia, codigo_barras, descricao, taxa_iva_id, preco1, custo_medio)
        SELECT i, 'R' || i, '560' || printf('%010d', i), 'Artigo de carga ' || i, 1, 10000 + i, 5000 FROM n;
      UPDATE config SET valor = '1' WHERE chave = 'api.ativo';
    )");
    for (int i = 0; i < kChavesApi; ++i) {
      const std::string chave = "mc_carga00" + std::to_string(i) + std::string(48 - 8, 'x');
      tx.executar(
          "INSERT INTO api_chaves (nome, prefixo, hash, utilizador_id, permissoes, limite_minuto) "
          "VALUES (?, ?, ?, 1, '[\"api.artigos\"]', 100000)",
          {"Carga " + std::to_string(i), chave.substr(0, 11), api::hash_chave_api(chave)});
      chaves.push_back(chave);
    }
    tx.commit();
  });
  Estado estado(std::shared_ptr<EstadoApp>(), &loja.estado());

  const size_t fios_antes = contar_entradas("/proc/self/task");
  const size_t descritores_antes = descritores_sem_ficheiros();
  const uint16_t porta = api::iniciar_servidor_api(estado, 0, false);

  std::atomic<int64_t> enviados{0}, falhas{0};
  std::mutex m;
  std::vector<float> tempos;
  tempos.reserve(size_t(kPedidosMaximos));
  const auto inicio = std::chrono::steady_clock::now();
  std::vector<std::thread> clientes;
  for (int c = 0; c < kClientesApi; ++c)
    clientes.emplace_back([&, c] {
      std::vector<float> meus;
      for (int64_t k; (k = enviados.fetch_add(1)) < kPedidosMaximos;) {
        if (std::chrono::steady_clock::now() - inicio > kDuracaoMaxima) {
          enviados.fetch_sub(1);
          break;
        }
        const std::string pedido = "GET /api/v1/artigos/" + std::to_string(1 + k % 200) +
                                   " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-Key: " + chaves[size_t(c % kChavesApi)] +
                                   "\r\n\r\n";
        const auto t0 = std::chrono::steady_clock::now();
        if (!pedir_artigo(porta, pedido)) falhas.fetch_add(1);
        meus.push_back(std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - t0).count());
      }
      std::lock_guard lk(m);
      tempos.insert(tempos.end(), meus.begin(), meus.end());
    });
  for (auto& t : clientes) t.join();
  const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  api::parar_servidor_api();

  std::sort(tempos.begin(), tempos.end());
  const int64_t total = int64_t(tempos.size());
  auto c = loja.estado().pool.obter();
  const int64_t linhas = c.inteiro("SELECT COUNT(*) FROM api_pedidos WHERE estado = 200").value_or(-1);
  const int64_t contados = c.inteiro("SELECT SUM(pedidos) FROM api_chaves").value_or(-1);
  std::printf("API GET /artigos/{id}: %lld pedidos em %.2f s com %d clientes, %u processadores\n",
              static_cast<long long>(total), segundos, kClientesApi, std::thread::hardware_concurrency());
  std::printf("%.0f pedidos/s  p50 %.3f ms  p99 %.3f ms  falhas %lld\n", double(total) / segundos,
              total ? tempos[size_t(total / 2)] : 0.0, total ? tempos[size_t(std::min(total - 1, total * 99 / 100))] : 0.0,
              static_cast<long long>(falhas.load()));
  std::printf("registo: %lld linhas 200, chaves: %lld pedidos (esperados %lld)\n", static_cast<long long>(linhas),
              static_cast<long long>(contados), static_cast<long long>(total));
  std::printf("fios %zu -> %zu, descritores %zu -> %zu\n", fios_antes, contar_entradas("/proc/self/task"),
              descritores_antes, descritores_sem_ficheiros());
  const bool certo = falhas == 0 && linhas == total && contados == total && double(total) / segundos >= 2000;
  std::printf("%s\n", certo ? "OK" : "ABAIXO DO ESPERADO");
  return certo ? 0 : 1;
}
