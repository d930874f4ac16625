// Currencies with their exchange rates, and the list of stock batches with
// the days left to their expiry.
#pragma once
#include "core/json.h"
#include "rpc/records/catalogo.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json moedas_guardar(EstadoApp& estado, const rpc::moedas::MoedaIn& in);
Json moedas_listar(EstadoApp& estado);
Json lotes_listar(EstadoApp& estado, const rpc::lotes::LotesFiltro& in);

}  // namespace mercalo::servicos
