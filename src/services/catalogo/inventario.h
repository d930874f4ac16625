// The year's stock inventory for the tax authority: every stocked product's
// quantity at 31 December, its weighted average cost and value, grouped by
// inventory type.
#pragma once
#include <optional>
#include <string_view>

#include "core/json.h"
#include "rpc/records/saft.h"
#include "state/estado.h"

namespace mercalo::servicos {

// The label of an inventory type code (M, P, A, S, T); none for any other text.
std::optional<std::string_view> rotulo_tipo_inventario(std::string_view codigo);

Json saft_inventario(EstadoApp& estado, const rpc::saft::InventarioIn& in);

}  // namespace mercalo::servicos
