// Argument record of the business mode (the "modo." area).
#pragma once
#include <optional>
#include <string>

#include "rpc/decodificador.h"
#include "rpc/records/setup.h"

namespace mercalo::rpc::modo {

// modo.definir: the new mode and an optional starter catalogue.
struct DefinirIn {
  std::string modo;
  std::optional<setup::BaseIn> base;
};

const Registo<DefinirIn>& registo(tag<DefinirIn>);

}  // namespace mercalo::rpc::modo
