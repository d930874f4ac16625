// The floor of the load benchmarks: a bare keep-alive HTTP server on
// 127.0.0.1 with as many threads as the server core, that reads each request
// (head and Content-Length body) and writes a fixed small answer at once. What
// a real server reaches beside it, in the same run on the same machine, says
// how much its own work costs, whatever the load the machine is under.
#pragma once
#include <algorithm>
#include <array>
#include <asio.hpp>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace mercalo::bench {

class ServidorChao {
 public:
  ServidorChao() : aceitador_(io_, {asio::ip::address_v4::loopback(), 0}) {
    aceitar();
    unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i) fios_.emplace_back([this] { io_.run(); });
  }
  ~ServidorChao() {
    io_.stop();
    for (auto& f : fios_) f.join();
  }
  uint16_t porta() const { return aceitador_.local_endpoint().port(); }

 private:
  struct Conexao : std::enable_shared_from_this<Conexao> {
    explicit Conexao(asio::ip::tcp::socket s) : s(std::move(s)) {}
    asio::ip::tcp::socket s;
    std::array<char, 16384> bloco;
    std::string recebido;

    void ler() {
      s.async_read_some(asio::buffer(bloco), [eu = shared_from_this()](asio::error_code ec, size_t n) {
        if (ec) return;
        eu->recebido.append(eu->bloco.data(), n);
        eu->responder();
      });
    }
    void responder() {
      size_t fim = recebido.find("\r\n\r\n");
      if (fim == std::string::npos) return ler();
      size_t cl = recebido.find("Content-Length: ");
      size_t tamanho = cl < fim ? std::stoul(recebido.substr(cl + 16)) : 0;
      if (recebido.size() < fim + 4 + tamanho) return ler();
      recebido.erase(0, fim + 4 + tamanho);
      static const std::string kResposta =
          "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{\"ok\":true}";
      asio::async_write(s, asio::buffer(kResposta), [eu = shared_from_this()](asio::error_code ec, size_t) {
        if (!ec) eu->responder();
      });
    }
  };

  void aceitar() {
    aceitador_.async_accept([this](asio::error_code ec, asio::ip::tcp::socket s) {
      if (ec) return;
      s.set_option(asio::ip::tcp::no_delay(true));
      std::make_shared<Conexao>(std::move(s))->ler();
      aceitar();
    });
  }

  asio::io_context io_;
  asio::ip::tcp::acceptor aceitador_;
  std::vector<std::thread> fios_;
};

}  // namespace mercalo::bench
