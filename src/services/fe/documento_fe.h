// The electronic-invoice object of one stored document, as the tax
// authority's registarFactura receives it, with its per-document signature.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "agt/servico_fe.h"
#include "core/json.h"
#include "db/pool.h"

namespace mercalo::servicos {

// Cêntimos as the service's decimal text: 10 for 1000, 12.5 for 1250,
// -0.05 for -5.
std::string decimal_centimos(int64_t centimos);
// The same read as a JSON number.
Json numero_centimos(int64_t centimos);
// A real with at most six decimals and no trailing zeros, as a JSON number;
// 0 for a value that is not finite.
Json numero_real(double valor);

struct DocumentoFe {
  std::string numero_doc;
  Json documento;
};

// Reads the document (NaoEncontrado when absent) with its lines, or the
// documents a receipt settles, and its withholdings. `corrige` is the number
// of the rejected document it corrects. Reads only.
DocumentoFe documento_fe(const db::Pool& pool, const agt::ConfigFe& config, const agt::ChavesFe& chaves,
                         int64_t documento_id, const std::optional<std::string>& corrige);

}  // namespace mercalo::servicos
