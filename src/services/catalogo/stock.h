// The stock views (per warehouse, with what open orders reserve and what is
// on order from suppliers; the movement history of an article) and the
// check and rebuild of the stored quantities from the journals.
#pragma once
#include "core/json.h"
#include "core/json_texto.h"
#include "rpc/records/catalogo.h"
#include "state/estado.h"

namespace mercalo::servicos {

RespostaJson stock_listar(EstadoApp& estado, const rpc::stock::StockFiltro& in);
Json stock_movimentos(EstadoApp& estado, const rpc::stock::MovFiltro& in);
Json stock_recalcular(EstadoApp& estado, const rpc::stock::RecalcIn& in);

}  // namespace mercalo::servicos
