// What one send needs (the server, the sender and the message) and the
// composition of the message text: fixed headers in a fixed order, then one
// base64 text/plain body or a multipart/alternative text and HTML body.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rpc/records/email.h"

namespace mercalo::smtp {

using rpc::email::SegurancaEmail;

// The program's name on the local network: EHLO, and the Message-ID of a
// sender without "@".
inline constexpr std::string_view kNomeLocal = "mercalo.local";

struct ParametrosSmtp {
  std::string servidor;    // also the name the server's certificate must match
  std::string utilizador;  // empty: no authentication
  std::string senha;
  std::string remetente;
  std::string nome;        // display name in From
  uint16_t porta = 465;
  SegurancaEmail seguranca = SegurancaEmail::Ssl;
};

struct MensagemEmail {
  std::vector<std::string> para;    // To and the envelope; must not be empty
  std::vector<std::string> copia;   // the envelope only, in no header
  std::string assunto;
  std::string texto;
  std::optional<std::string> html;  // present (even empty): multipart/alternative
};

// The whole message, headers and body, every line ending in CR LF.
std::string compor_mensagem(const ParametrosSmtp& parametros, const MensagemEmail& mensagem);

// A header value without CR and LF; unchanged when it is printable ASCII,
// otherwise one "=?UTF-8?B?...?=" word, never split.
std::string cabecalho_codificado(std::string_view valor);

// The base64 of the bytes in lines of 76 characters joined by CR LF, with
// no CR LF after the last one.
std::string base64_linhas(std::string_view valor);

}  // namespace mercalo::smtp
