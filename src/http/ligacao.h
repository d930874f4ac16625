// One TCP connection, plain or TLS, with blocking reads and writes bounded
// by time-outs. Shared by the HTTP client and server. The program's stop
// (core/paragem.h) ends every wait at once, as a failure "o Mercalo está a
// fechar".
#pragma once
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sys/socket.h>

#include "http/tls.h"

typedef struct ssl_st SSL;

namespace mercalo {

// A failed read or write, with the system's description. `abrupta` tells an
// aborted connection or an end of stream without the TLS closing message,
// which a reader may take as the end of what the peer sent.
struct FalhaLigacao : std::runtime_error {
  FalhaLigacao(const std::string& texto, bool abrupta) : std::runtime_error(texto), abrupta(abrupta) {}
  bool abrupta;
};

class Ligacao {
 public:
  Ligacao() = default;
  // Takes over a connected socket.
  explicit Ligacao(int fd);
  ~Ligacao();
  Ligacao(Ligacao&& outra) noexcept;
  Ligacao& operator=(Ligacao&& outra) noexcept;
  Ligacao(const Ligacao&) = delete;
  Ligacao& operator=(const Ligacao&) = delete;

  int fd() const { return fd_; }
  void definir_tempos(std::chrono::milliseconds leitura, std::chrono::milliseconds escrita);
  // An end for the whole exchange: no wait of a read or a write (nor of a
  // TLS handshake) goes past it; one that would fails as a time-out.
  void definir_prazo(std::chrono::steady_clock::time_point prazo) { prazo_ = prazo; }

  // Client side of TLS: sends the host for name indication and verifies the
  // peer's certificate against the context's roots and the host (a name or
  // an IP address). Failures: "TLS: {}" when the client cannot be set up,
  // "Ligação segura a {} falhou: {}" when the handshake fails.
  void iniciar_tls_cliente(const std::string& host);
  // The same handshake, for callers with their own sentence: a failed
  // handshake (certificate refused, protocol error, time-out) throws
  // FalhaLigacao; a client that cannot be set up, the Erro "TLS: {}".
  // Name indication goes only with a host name, never with an IP address.
  void tls_cliente(const std::string& host);
  // Server side of TLS; throws FalhaLigacao when the handshake fails.
  void iniciar_tls_servidor(const ContextoTls& contexto);

  // Reads up to n bytes; 0 means the peer ended the stream. Throws FalhaLigacao.
  size_t ler(char* destino, size_t n);
  // Writes every byte. Throws FalhaLigacao.
  void escrever(std::string_view dados);
  // Ends the sending side (TLS closing message, then TCP half-close).
  void terminar_envio();
  void fechar();

 private:
  enum class Espera { Leitura, Escrita };
  void esperar(Espera e, std::chrono::milliseconds tempo);
  void tratar_erro_tls(int resultado, std::chrono::milliseconds tempo);

  int fd_ = -1;
  SSL* ssl_ = nullptr;
  ContextoTls contexto_;
  std::chrono::milliseconds leitura_{30000};
  std::chrono::milliseconds escrita_{60000};
  std::chrono::steady_clock::time_point prazo_ = std::chrono::steady_clock::time_point::max();
};

// The description of an errno value: the common network failures (refused,
// timed out, unreachable, cut) in Portuguese, any other in the system's words.
std::string texto_do_sistema(int erro);
// Likewise for a name-resolution failure (a getaddrinfo code; EAI_SYSTEM gives
// the errno's text).
std::string texto_da_resolucao(int codigo, int erro_sistema);

// Connects a socket to an address within the time-out (non-blocking connect
// and poll); gives 0 or the errno of the failure (ETIMEDOUT past the limit,
// ECANCELED at the program's stop).
int ligar_com_limite(int fd, const sockaddr* endereco, socklen_t tamanho, std::chrono::milliseconds limite);

}  // namespace mercalo
