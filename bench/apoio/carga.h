// The measurement loop of the load benchmarks: N clients spread over a few
// client threads (as a load generator does, so they take little of the
// machine from the server), a warm-up, then a fixed time measured. Each
// client keeps its own times (ms) and failures while `medir_ja` is set and
// stops sending once `parar` is set.
#pragma once
#include <algorithm>
#include <asio.hpp>
#include <atomic>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace mercalo::bench {

struct Medida {
  double chamadas_por_segundo;
  double p50_ms, p99_ms;
  size_t falhas;
};

// One client: a connection kept open, one request at a time, each sent as
// soon as the previous answer is whole. `pedido` gives the bytes of the next
// request; `certa` tells whether an answer (status line, head and body) is a
// success.
class ClienteDeCarga : public std::enable_shared_from_this<ClienteDeCarga> {
 public:
  using Relogio = std::chrono::steady_clock;
  ClienteDeCarga(asio::io_context& io, uint16_t porta, std::function<std::string()> pedido,
                 std::function<bool(std::string_view cabeca, std::string_view corpo)> certa,
                 const std::atomic<bool>& medir_ja, const std::atomic<bool>& parar)
      : s_(io), pedido_(std::move(pedido)), certa_(std::move(certa)), medir_ja_(medir_ja), parar_(parar) {
    s_.connect({asio::ip::address_v4::loopback(), porta});
    s_.set_option(asio::ip::tcp::no_delay(true));
    tempos.reserve(200000);
  }
  void iniciar() { enviar(); }

  std::vector<float> tempos;
  size_t falhas = 0;

 private:
  void enviar() {
    if (parar_) return;
    buf_.clear();
    inicio_ = Relogio::now();
    saida_ = pedido_();
    asio::async_write(s_, asio::buffer(saida_), [eu = shared_from_this()](asio::error_code ec, size_t) {
      if (ec) return;
      eu->ler();
    });
  }
  void ler() {
    s_.async_read_some(asio::buffer(bloco_), [eu = shared_from_this()](asio::error_code ec, size_t n) {
      if (ec) return;
      eu->buf_.append(eu->bloco_.data(), n);
      size_t fim = eu->buf_.find("\r\n\r\n");
      if (fim == std::string::npos) return eu->ler();
      size_t cl = eu->buf_.find("Content-Length: ");
      size_t tamanho = cl < fim ? std::stoul(eu->buf_.substr(cl + 16)) : 0;
      if (eu->buf_.size() < fim + 4 + tamanho) return eu->ler();
      if (eu->medir_ja_) {
        eu->tempos.push_back(std::chrono::duration<float, std::milli>(Relogio::now() - eu->inicio_).count());
        std::string_view b = eu->buf_;
        if (!eu->certa_(b.substr(0, fim), b.substr(fim + 4, tamanho))) ++eu->falhas;
      }
      eu->enviar();
    });
  }

  asio::ip::tcp::socket s_;
  std::function<std::string()> pedido_;
  std::function<bool(std::string_view, std::string_view)> certa_;
  const std::atomic<bool>& medir_ja_;
  const std::atomic<bool>& parar_;
  Relogio::time_point inicio_;
  std::string saida_, buf_;
  std::array<char, 65536> bloco_;
};

// `criar(io, i, medir_ja, parar)` gives client i (a shared pointer to a type
// with iniciar(), `tempos` and `falhas`), bound to that io_context.
template <class Criar>
Medida medir_carga(int clientes, Criar criar, std::chrono::milliseconds aquecimento = std::chrono::milliseconds(300),
                   std::chrono::milliseconds medicao = std::chrono::seconds(3)) {
  using Relogio = std::chrono::steady_clock;
  constexpr int kFiosDosClientes = 4;
  std::atomic<bool> medir_ja{false}, parar{false};
  int fios = std::min(clientes, kFiosDosClientes);
  std::vector<std::unique_ptr<asio::io_context>> lacos;
  for (int i = 0; i < fios; ++i) lacos.push_back(std::make_unique<asio::io_context>(1));
  std::vector<decltype(criar(*lacos[0], 0, medir_ja, parar))> todos_clientes;
  for (int i = 0; i < clientes; ++i) todos_clientes.push_back(criar(*lacos[i % fios], i, medir_ja, parar));
  for (auto& c : todos_clientes) c->iniciar();
  std::vector<std::thread> trabalhadores;
  for (auto& l : lacos) trabalhadores.emplace_back([io = l.get()] { io->run(); });
  std::this_thread::sleep_for(aquecimento);
  medir_ja = true;
  auto inicio = Relogio::now();
  std::this_thread::sleep_for(medicao);
  medir_ja = false;
  auto fim = Relogio::now();
  parar = true;
  for (auto& t : trabalhadores) t.join();
  std::vector<float> todos;
  Medida m{};
  for (auto& c : todos_clientes) {
    todos.insert(todos.end(), c->tempos.begin(), c->tempos.end());
    m.falhas += c->falhas;
  }
  std::sort(todos.begin(), todos.end());
  double segundos = std::chrono::duration<double>(fim - inicio).count();
  m.chamadas_por_segundo = double(todos.size()) / segundos;
  if (!todos.empty()) {
    m.p50_ms = todos[todos.size() / 2];
    m.p99_ms = todos[std::min(todos.size() - 1, todos.size() * 99 / 100)];
  }
  return m;
}

}  // namespace mercalo::bench
