// Argument records of sales commissions.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "rpc/decodificador.h"

namespace mercalo::rpc::comissoes {

// comissoes.taxaGuardar: sets a commission rate; without `pct` the rate is removed.
struct TaxaIn {
  std::string tipo;
  int64_t id = 0;
  std::optional<double> pct;
};

// comissoes.lancar: the month whose commissions are posted.
struct MesIn {
  int32_t ano = 0;
  uint32_t mes = 0;
};

const Registo<TaxaIn>& registo(tag<TaxaIn>);
const Registo<MesIn>& registo(tag<MesIn>);

}  // namespace mercalo::rpc::comissoes
