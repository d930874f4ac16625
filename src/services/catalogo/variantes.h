// Variant articles: one article per combination of attribute values (sizes,
// colours...) made from a parent article.
#pragma once
#include <string>
#include <string_view>

#include "core/json.h"
#include "rpc/records/catalogo.h"
#include "state/estado.h"

namespace mercalo::servicos {

// The reference segment of a value: Portuguese accented letters unaccented,
// letters upper-cased, only A-Z and 0-9 kept, at most 6 characters.
std::string codigo_de_variante(std::string_view valor);

Json artigos_variantes(EstadoApp& estado, const rpc::artigos::VariantesIn& in);

}  // namespace mercalo::servicos
