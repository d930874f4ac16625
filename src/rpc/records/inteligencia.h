// Argument records of the question assistant and of the daily summary.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "rpc/decodificador.h"

namespace mercalo::rpc::inteligencia {

// inteligencia.perguntar
struct PerguntaIn {
  std::string texto;
};

// inteligencia.resumoGuardar: the daily summary settings. Any `hora` that fits
// 32 bits is taken here; its range is the service's check.
struct GuardarIn {
  bool ativo = false;
  std::string para;
  std::optional<uint32_t> hora;
};

const Registo<PerguntaIn>& registo(tag<PerguntaIn>);
const Registo<GuardarIn>& registo(tag<GuardarIn>);

}  // namespace mercalo::rpc::inteligencia
