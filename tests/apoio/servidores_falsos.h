// Fake outside services for tests, on 127.0.0.1 with a free port: an HTTP
// service answering through a handler, a server that speaks raw bytes, and
// an HTTP proxy that takes every host to be this machine.
#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "apoio/certificados.h"
#include "apoio/servidor_tcp.h"
#include "http/ligacao.h"
#include "http/servidor.h"

namespace mercalo::teste {

// An HTTP service on the server core: each request, whatever its method and
// path, is answered by the handler and kept.
class ServicoFalso {
 public:
  explicit ServicoFalso(RotaHttp::Tratador tratador, const std::optional<ParTls>& tls = std::nullopt);
  uint16_t porta() const { return servidor_->porta(); }
  // The address of a path: http://127.0.0.1:port, or https://localhost:port
  // with TLS; another host name may be given (reached through ProxyFalso).
  std::string url(const std::string& caminho = "/", const std::string& host = "") const;
  std::vector<PedidoHttp> pedidos() const;

 private:
  bool tls_;
  mutable std::mutex trinco_;
  std::vector<PedidoHttp> pedidos_;
  std::unique_ptr<ServidorHttp> servidor_;
};

// A server whose every connection runs a script over the raw connection.
class ServidorCru {
 public:
  using Guiao = std::function<void(Ligacao&)>;
  // With a TLS context, the handshake is done before the script runs.
  explicit ServidorCru(Guiao guiao, ContextoTls tls = nullptr);
  uint16_t porta() const { return tcp_->porta(); }
  std::string url(const std::string& caminho = "/") const;

 private:
  std::unique_ptr<ServidorTcp> tcp_;
};

// A service that accepts every connection and keeps it open without a byte
// until released (or destroyed).
class ServidorCalado {
 public:
  ServidorCalado();
  ~ServidorCalado() { soltar(); }
  uint16_t porta() const { return tcp_.porta(); }
  // Waits until n connections have come in; false after two minutes.
  bool esperar_ligacoes(int n);
  // Lets every connection go, those to come at once.
  void soltar();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int ligacoes_ = 0;
  bool solto_ = false;
  ServidorTcp tcp_;  // last: stopped before the rest goes
};

// Helpers for scripts: the request head up to and with CR LF CR LF (read a
// byte at a time, so nothing after it is taken); a close that resets the
// connection instead of ending it.
std::string ler_cabeca_crua(Ligacao& lig);
void fechar_com_reset(Ligacao& lig);
// Reads and drops bytes until the peer closes (or the read times out).
void esperar_fecho(Ligacao& lig);

// An HTTP proxy: tunnels CONNECT and forwards absolute-form requests. Every
// target host is taken to be 127.0.0.1 at the port asked, so names of the
// outside world reach the fake services here. With `resposta_connect` set,
// every CONNECT gets those bytes instead of a tunnel.
class ProxyFalso {
 public:
  explicit ProxyFalso(std::optional<std::string> resposta_connect = std::nullopt);
  uint16_t porta() const { return tcp_->porta(); }
  std::string endereco() const { return "http://127.0.0.1:" + std::to_string(porta()); }
  // The request heads received, in order.
  std::vector<std::string> cabecas() const;

 private:
  void atender(Ligacao& lig);

  std::optional<std::string> resposta_connect_;
  mutable std::mutex trinco_;
  std::vector<std::string> cabecas_;
  std::unique_ptr<ServidorTcp> tcp_;
};

}  // namespace mercalo::teste
