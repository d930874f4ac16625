// A small HTTP/1.1 server: one request per connection, answered by a
// handler and closed. An accept thread and one thread per connection; the
// destructor stops listening, wakes the connections and joins every thread.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/mensagem.h"
#include "http/servidor_tcp.h"

namespace mercalo {

struct PedidoHttp {
  std::string metodo;
  std::string alvo;  // the request target as received ("/a/b?c=1")
  CabecalhosHttp cabecalhos;
  std::string corpo;            // decoded (chunked bodies are joined)
  std::string endereco_remoto;  // the peer's IP address

  // The target before "?", and what follows it (empty when none).
  std::string caminho() const;
  std::string consulta() const;
  // A header's value, the name compared without regard to case.
  std::optional<std::string> cabecalho(std::string_view nome) const;
};

struct OpcoesServidorHttp {
  std::string endereco = "127.0.0.1";
  uint16_t porta = 0;  // 0: any free port (see ServidorHttp::porta)
  size_t corpo_maximo = 16 * 1024 * 1024;
  size_t cabeca_maxima = 64 * 1024;
  // For the whole request to arrive, then for each write of the answer.
  std::chrono::milliseconds tempo_limite{30000};
  // TLS when both are given: the certificate (followed by its chain) and the key, as PEM.
  std::string certificado_pem;
  std::string chave_pem;
};

class ServidorHttp {
 public:
  using Tratador = std::function<RespostaHttp(const PedidoHttp&)>;

  // Starts listening and accepting. Failure: "Não foi possível abrir o
  // servidor em {}:{}: {}" (address, port, system text), or the TLS
  // context's sentence.
  ServidorHttp(OpcoesServidorHttp opcoes, Tratador tratador);
  ServidorHttp(const ServidorHttp&) = delete;
  ServidorHttp& operator=(const ServidorHttp&) = delete;

  // The port listened on (the one picked when 0 was asked).
  uint16_t porta() const { return tcp_->porta(); }
  // Stops accepting, cuts open connections and waits for their threads.
  // Idempotent; the destructor does it.
  void parar() { tcp_->parar(); }

 private:
  void atender(Ligacao& lig, const std::string& remoto) const;

  OpcoesServidorHttp opcoes_;
  Tratador tratador_;
  std::unique_ptr<ServidorTcp> tcp_;  // last: stopped first, while the rest still lives
};

// The standard reason phrase of a status ("OK", "Not Found"); "Unknown" otherwise.
const char* razao_do_estado(uint16_t estado);

}  // namespace mercalo
