// Argument records of message links.
#pragma once
#include <string>

#include "rpc/decodificador.h"

namespace mercalo::rpc::partilha {

// partilha.abrir: opens a message link in the default browser.
struct AbrirIn {
  std::string url;
};

const Registo<AbrirIn>& registo(tag<AbrirIn>);

}  // namespace mercalo::rpc::partilha
