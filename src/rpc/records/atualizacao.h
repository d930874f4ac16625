// Argument records of the update source and of installing an update.
#pragma once
#include <optional>
#include <string>

#include "rpc/decodificador.h"

namespace mercalo::rpc::atualizacao {

// atualizacao.guardar: the update source and its public key.
struct GuardarIn {
  std::string fonte;
  std::optional<std::string> chave_publica;
};

// atualizacao.instalar
struct InstalarIn {
  std::string ficheiro;
};

const Registo<GuardarIn>& registo(tag<GuardarIn>);
const Registo<InstalarIn>& registo(tag<InstalarIn>);

}  // namespace mercalo::rpc::atualizacao
