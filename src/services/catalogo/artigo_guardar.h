// Creating and editing an article from the article form ("artigos.guardar"):
// prices with and without VAT, codes, scale code, extra codes, kits, branch
// data, ISBN and the dated promotion, all in one transaction.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "rpc/records/catalogo.h"
#include "state/estado.h"

namespace mercalo::servicos {

struct Precos {
  std::array<int64_t, 4> sem_iva{};
  std::array<int64_t, 4> com_iva{};
};

// The four price levels at a VAT rate (percent). A price with VAT, when
// given, decides its level; otherwise the price without VAT does. Negative
// prices count as 0.
Precos calcular_precos(const rpc::artigos::ArtigoIn& in, double taxa);

// An inventory type code (M, P, A, S or T) from a text, trimmed and
// upper-cased; none when it is none of them.
std::optional<std::string> tipo_inventario_valido(std::string_view texto);

Json artigo_guardar(EstadoApp& estado, const rpc::artigos::ArtigoIn& in);

}  // namespace mercalo::servicos
