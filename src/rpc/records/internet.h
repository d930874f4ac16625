// Argument records of the Internet (proxy) settings.
#pragma once
#include <optional>
#include <string>

#include "rpc/decodificador.h"

namespace mercalo::rpc::internet {

// internet.guardar: `excepcoes` is one text listing the hosts that bypass the
// proxy; `do_sistema` (use the system's proxy) is on unless said otherwise.
struct GuardarIn {
  std::string proxy;
  std::string utilizador;
  std::optional<std::string> senha;
  std::string excepcoes;
  bool do_sistema = true;
};

const Registo<GuardarIn>& registo(tag<GuardarIn>);

}  // namespace mercalo::rpc::internet
