// One change applied to many articles at once from the article list:
// activate, deactivate, move to a family, set the inventory type, or raise or
// lower the level-1 price by a percentage.
#pragma once
#include <cstdint>

#include "core/json.h"
#include "rpc/records/catalogo.h"
#include "state/estado.h"

namespace mercalo::servicos {

// The new level-1 price with VAT after a change of `percentagem` %, rounded
// to the nearest multiple of `passo` cêntimos when `passo` is above 0: from
// the stored price with VAT when it agrees with the price without VAT at the
// rate `taxa`, else from the price without VAT.
int64_t novo_preco_com_iva(int64_t preco1, std::optional<int64_t> pvp1, double taxa, double percentagem,
                           int64_t passo);

Json artigos_lote(EstadoApp& estado, const rpc::artigos::ArtigosLoteIn& in);

}  // namespace mercalo::servicos
