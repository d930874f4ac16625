// Argument records of the workstation's printer, cash drawer and customer display.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "rpc/decodificador.h"

namespace mercalo::rpc::impressao {

// impressao.talao: prints a document's receipt.
struct TalaoIn {
  int64_t id = 0;
  std::optional<uint64_t> vias;
  bool segunda_via = false;
  std::optional<bool> gaveta;
};

// impressao.gaveta: opens the cash drawer.
struct GavetaIn {
  std::optional<int64_t> documento_id;
};

// impressao.visor: two lines for the customer display.
struct VisorIn {
  std::string linha1;
  std::string linha2;
};

const Registo<TalaoIn>& registo(tag<TalaoIn>);
const Registo<GavetaIn>& registo(tag<GavetaIn>);
const Registo<VisorIn>& registo(tag<VisorIn>);

}  // namespace mercalo::rpc::impressao
