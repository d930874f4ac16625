// The accept loop of the raw fake servers: listens, runs one thread per
// connection with a script over the blocking connection, and stops cleanly.
// Tests only; the product's servers are on the HTTP core (http/servidor.h).
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "http/ligacao.h"
#include "http/tls.h"

namespace mercalo::teste {

class ServidorTcp {
 public:
  // Given the connection (TLS already set up when a context is given, time-outs set)
  // and the peer's IP address. What it throws is dropped with the connection.
  using Atendedor = std::function<void(Ligacao&, const std::string& remoto)>;

  // Listens on the address and port (0: any free port). Failure: "Não foi
  // possível abrir o servidor em {}:{}: {}" (address, port, system text).
  ServidorTcp(const std::string& endereco, uint16_t porta, ContextoTls tls, std::chrono::milliseconds tempo_limite,
              Atendedor atendedor);
  ~ServidorTcp();
  ServidorTcp(const ServidorTcp&) = delete;
  ServidorTcp& operator=(const ServidorTcp&) = delete;

  uint16_t porta() const { return porta_; }
  // Stops accepting, cuts the open connections (their reads and writes
  // fail) and joins every thread. Idempotent; the destructor calls it.
  void parar();

 private:
  struct Conexao;
  void aceitar();
  void atender(Conexao& c, const std::string& remoto);

  ContextoTls tls_;
  std::chrono::milliseconds tempo_limite_;
  Atendedor atendedor_;
  int escuta_ = -1;
  int aviso_[2] = {-1, -1};  // a pipe whose write end wakes the accept thread
  uint16_t porta_ = 0;
  std::thread aceitador_;
  std::mutex trinco_;
  std::list<std::unique_ptr<Conexao>> conexoes_;
  bool parado_ = false;
};

// A port on 127.0.0.1 where nothing listens.
uint16_t porta_fechada_local();

}  // namespace mercalo::teste
