// One copy of a document's ESC/POS receipt, from ESC @ to the cut.
#pragma once
#include <string>
#include <string_view>

#include "core/json.h"
#include "services/impressao/impressora.h"

namespace mercalo::servicos {

// `documento` is the object documentos.obter gives; `via` the copy's label
// ("Original", "Duplicado", …, or "2.ª via (…)" for a reprint). Never fails:
// what is missing prints empty or as zero.
std::string talao_escpos(const ConfigImpressora& c, const Json& documento, std::string_view via);

}  // namespace mercalo::servicos
