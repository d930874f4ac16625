// Argument record of the TV panel's goals.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "rpc/decodificador.h"

namespace mercalo::rpc::tv {

// tv.metasGuardar: each key a warehouse id in decimal, each value its
// monthly goal in cêntimos; the entries come in ascending text order.
struct MetasIn {
  std::map<std::string, int64_t> metas;
};

const Registo<MetasIn>& registo(tag<MetasIn>);

}  // namespace mercalo::rpc::tv
