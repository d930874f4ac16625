// Argument records of the SAF-T exports.
#pragma once
#include <cstdint>

#include "rpc/decodificador.h"

namespace mercalo::rpc::saft {

// saft.inventario: the stock inventory file of a year.
struct InventarioIn {
  int32_t ano = 0;
};

const Registo<InventarioIn>& registo(tag<InventarioIn>);

}  // namespace mercalo::rpc::saft
