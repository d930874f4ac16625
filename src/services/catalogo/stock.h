// The stock views (per warehouse, with what open orders reserve and what is
// on order from suppliers; the movement history of an article) and the
// check and rebuild of the stored quantities from the journals.
#pragma once
#include "core/json.h"
#include "core/json_texto.h"
#include "rpc/records/catalogo.h"
#include "state/estado.h"

namespace mercalo::servicos {

// The stock of every stocked, active article in a warehouse, by description:
// all rows, or at most `limite` of them; with `apos`, the rows after that
// article. With `resumo`, an object {linhas, quantos, valor_custo,
// com_reserva, com_encomenda}: the rows, the whole filter's count and stock
// value, and how many of its rows have a reservation or are on order,
// whatever the page's size.
RespostaJson stock_listar(EstadoApp& estado, const rpc::stock::StockFiltro& in);
Json stock_movimentos(EstadoApp& estado, const rpc::stock::MovFiltro& in);
Json stock_recalcular(EstadoApp& estado, const rpc::stock::RecalcIn& in);

}  // namespace mercalo::servicos
