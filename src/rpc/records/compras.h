// Argument records of purchase suggestions.
#pragma once
#include <cstdint>
#include <optional>

#include "rpc/decodificador.h"

namespace mercalo::rpc::compras {

// compras.sugestao
struct SugestaoIn {
  std::optional<int64_t> dias;
  std::optional<int64_t> cobertura;
  std::optional<int64_t> armazem_id;
};

const Registo<SugestaoIn>& registo(tag<SugestaoIn>);

}  // namespace mercalo::rpc::compras
