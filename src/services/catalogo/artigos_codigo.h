// The code operations of the point of sale: reading a scanned or typed code
// into the article to sell, and attaching a scanned code to an article.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/json.h"
#include "rpc/records/catalogo.h"
#include "state/estado.h"

namespace mercalo::servicos {

// The active article a code reads as, with its stock in `armazem` (the
// station's warehouse when none), the quantity a packaging code or scale
// label stands for and the GS1 data it carried; null when none.
Json artigo_do_codigo(EstadoApp& estado, std::string_view codigo, std::optional<int64_t> armazem = std::nullopt);

Json artigos_codigo(EstadoApp& estado, const rpc::artigos::CodigoIn& in);
Json artigos_associar_codigo(EstadoApp& estado, const rpc::artigos::AssociarCodigoIn& in);

}  // namespace mercalo::servicos
