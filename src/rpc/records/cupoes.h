// Argument records of coupon checks at the point of sale.
#pragma once
#include <cstdint>
#include <string>

#include "rpc/decodificador.h"

namespace mercalo::rpc::cupoes {

// cupoes.validar: a coupon code against the sale's total.
struct ValidarIn {
  std::string codigo;
  int64_t total = 0;
};

const Registo<ValidarIn>& registo(tag<ValidarIn>);

}  // namespace mercalo::rpc::cupoes
