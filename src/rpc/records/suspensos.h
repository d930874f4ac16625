// Argument records of parked sales.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"
#include "rpc/decodificador.h"

namespace mercalo::rpc::suspensos {

// suspensos.guardar: `dados` (the parked cart) may hold any JSON value, null
// included, but must be given.
struct GuardarIn {
  std::optional<int64_t> entidade_id;
  std::optional<std::string> entidade_nome;
  std::optional<std::string> descricao;
  int64_t total = 0;
  Json dados;
};

const Registo<GuardarIn>& registo(tag<GuardarIn>);

}  // namespace mercalo::rpc::suspensos
