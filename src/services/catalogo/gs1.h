// Reading a scanned text: cleaning what the scanner sends, reading GS1
// element strings (raw with group separators, or printed with the AIs in
// parentheses) and listing the code texts an article may be stored under.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace mercalo::servicos {

// The reading of one scanned text.
struct CodigoGs1 {
  std::string codigo;                   // cleaned, without group separators
  std::vector<std::string> candidatos;  // code texts to try, in order, unique, none empty
  std::optional<Json> gs1;              // the GS1 elements, when the text held a valid GTIN
};

// Never fails: a text with nothing usable gives an empty code and no
// candidates.
CodigoGs1 interpretar_gs1(std::string_view texto);

}  // namespace mercalo::servicos
