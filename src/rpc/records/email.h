// Argument records of the e-mail settings and of the test message, and the
// stored e-mail settings they carry.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "rpc/decodificador.h"

namespace mercalo::rpc::email {

// email.testar
struct TesteIn {
  std::string para;
};

// The connection security of the mail server, written in JSON as "SSL",
// "STARTTLS" or "NENHUMA".
enum class SegurancaEmail : uint8_t { Ssl, Starttls, Nenhuma };

// The stored e-mail settings (config key `email`).
struct EmailCfg {
  std::string servidor;
  uint16_t porta = 465;
  SegurancaEmail seguranca = SegurancaEmail::Ssl;
  std::string utilizador;
  std::string remetente;
  std::string nome;
  std::string copia;
};

// email.configGuardar: the fields of EmailCfg at the top level of the params
// object, and the SMTP password, which is kept apart from them.
struct ConfigIn {
  EmailCfg cfg;
  std::optional<std::string> senha;
};

// "SSL", "STARTTLS" or "NENHUMA"; any other text fails with the "unknown
// variant" message naming the three.
SegurancaEmail ler_seguranca_email(const Json& v);
// The JSON text of a value: "SSL", "STARTTLS" or "NENHUMA".
std::string_view nome_seguranca_email(SegurancaEmail s);

// The params of email.configGuardar: an object (null reads as an empty one);
// every field may be left out.
ConfigIn ler_config(const Json& params);

const Registo<TesteIn>& registo(tag<TesteIn>);

}  // namespace mercalo::rpc::email

namespace mercalo::rpc {

// ConfigIn has no table: its decoder is written by hand.
template <>
email::ConfigIn decodificar<email::ConfigIn>(const Json& params);

}  // namespace mercalo::rpc
