// The SMTP client: one dialogue per message on a fresh connection (implicit
// TLS, STARTTLS or none), authentication when a user is set, the envelope and
// the message, then QUIT. No queue, no retry: a send completes within the
// call or fails with one Portuguese sentence naming the failed step.
#pragma once
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "http/ligacao.h"
#include "smtp/mensagem.h"
#include "state/trabalho_bloqueante.h"

namespace mercalo::smtp {

// The limits of every network operation of a dialogue.
struct TemposSmtp {
  std::chrono::milliseconds ligacao{15000};
  std::chrono::milliseconds leitura{30000};
  std::chrono::milliseconds escrita{60000};
  // The whole dialogue, however slowly the server keeps answering.
  std::chrono::milliseconds total{180000};
};

// One reply: the code of its last line and the text after the code of every
// line, joined by line feeds, trailing white space removed.
struct RespostaSmtp {
  uint16_t codigo = 0;
  std::string texto;
};

// The open connection of a dialogue: the byte stream (plain or TLS), the
// server's name for messages and an 8192-byte read buffer. Writes go
// straight to the stream.
class LigacaoSmtp {
 public:
  LigacaoSmtp(Ligacao& fluxo, std::string servidor);
  Ligacao& fluxo() { return fluxo_; }
  const std::string& servidor() const { return servidor_; }
  // Bytes up to and with the next line feed (fewer at the end of the
  // stream); empty when the server closed it. Failure: "O servidor de email
  // {} não respondeu: {}".
  std::string ler_linha();

 private:
  Ligacao& fluxo_;
  std::string servidor_;
  std::vector<char> buffer_;
  size_t inicio_ = 0, fim_ = 0;
};

// Reads one reply, as many lines as it has.
RespostaSmtp ler_resposta_smtp(LigacaoSmtp& ligacao);
// Writes the command and CR LF. Failure: "Falha ao enviar para o servidor de
// email: {}".
void escrever_comando_smtp(LigacaoSmtp& ligacao, std::string_view comando);
// Writes the command, reads the reply and gives its text when the code is
// one of `aceites`; else "{passo}: o servidor de email respondeu {} {}".
std::string comando_smtp(LigacaoSmtp& ligacao, std::string_view comando, std::initializer_list<uint16_t> aceites,
                         std::string_view passo);
// The TLS handshake over the connected socket, under its time-outs: the
// server's chain checked against the trusted roots and its name (or IP
// address) against `servidor`. Failure: "TLS: {}", "Ligação segura ao
// servidor de email {} falhou: {}".
void ligar_tls(const std::string& servidor, Ligacao& ligacao);

// Whether a line of the EHLO reply is STARTTLS (trimmed, in any case).
bool oferece_starttls(std::string_view capacidades);
// Whether authentication uses AUTH PLAIN: the first line beginning with AUTH
// holds the word PLAIN, or does not hold LOGIN.
bool autenticacao_plain(std::string_view capacidades);
// The message text as DATA sends it: lines beginning with "." get one more,
// trailing line ends dropped, then CR LF "." (the command's CR LF ends it).
std::string dados_transparentes(std::string_view mensagem);

// The whole dialogue, blocking; gives the text of the reply to the message.
std::string sessao_smtp(const ParametrosSmtp& parametros, const MensagemEmail& mensagem,
                        const TemposSmtp& tempos = {});

// Runs sessao_smtp on the mail server's lane of the blocking work and waits for
// it (a full lane refuses at once). A job that
// ends otherwise than with an Erro gives its own text as the sentence.
std::string executar_envio_smtp(TrabalhoBloqueante& bloqueante, ParametrosSmtp parametros, MensagemEmail mensagem,
                                const TemposSmtp& tempos = {});

}  // namespace mercalo::smtp
