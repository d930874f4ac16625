// A real SMTP server for the e-mail tests: aiosmtpd (Debian python3-aiosmtpd)
// run with /usr/bin/python3 on 127.0.0.1 and a free port, with implicit TLS,
// STARTTLS (required, AUTH offered only after it) or no TLS, one account, and
// every accepted message recorded with its envelope.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "apoio/certificados.h"
#include "apoio/pasta_temporaria.h"
#include "apoio/processo.h"
#include "apoio/servidores_falsos.h"

namespace mercalo::teste {

struct MensagemRecebida {
  std::string de;
  std::vector<std::string> para;
  std::string conteudo;  // the message as received, dots already removed
};

class ServidorSmtpDeTeste {
 public:
  enum class Modo { Ssl, Starttls, Nenhuma };
  // `tls` is the server's certificate (SSL and STARTTLS); `so_login` leaves
  // AUTH PLAIN out of the offer, so only AUTH LOGIN remains.
  ServidorSmtpDeTeste(Modo modo, const std::optional<ParTls>& tls, bool so_login = false);
  ~ServidorSmtpDeTeste();

  uint16_t porta() const { return porta_; }
  static constexpr const char* kUtilizador = "loja@exemplo.ao";
  static constexpr const char* kSenha = "s3nha-do-correio";
  // The messages accepted so far, in order.
  std::vector<MensagemRecebida> mensagens() const;
  // The mechanisms of the successful logins so far ("PLAIN", "LOGIN").
  std::vector<std::string> autenticacoes() const;

 private:
  std::vector<std::string> linhas(const std::string& prefixo) const;

  PastaTemporaria pasta_;
  std::unique_ptr<ProcessoMercalo> processo_;
  uint16_t porta_ = 0;
};

// A scripted SMTP server on 127.0.0.1 for replies a real server never sends:
// the first reply is the greeting, each later one answers one line received
// (the data after a 354 counts as one line, ending with its "."). An empty
// reply closes the connection; after the last reply it waits for the close.
// `com_mensagem`, when given, runs once a message has been received, before
// its reply: a test holds the sender in the middle of DATA there.
class SmtpGuionado {
 public:
  explicit SmtpGuionado(std::vector<std::string> respostas, std::function<void()> com_mensagem = {});
  uint16_t porta() const { return servidor_.porta(); }
  // The lines received, without their CR LF, across connections.
  std::vector<std::string> recebidas() const;

 private:
  void atender(Ligacao& lig);

  std::vector<std::string> respostas_;
  std::function<void()> com_mensagem_;
  mutable std::mutex trinco_;
  std::vector<std::string> recebidas_;
  ServidorCru servidor_;
};

}  // namespace mercalo::teste
