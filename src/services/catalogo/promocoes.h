// Promotion rules and coupons: their administration, the automatic discounts
// of a cart and the check of a typed coupon at the point of sale.
#pragma once
#include "core/json.h"
#include "rpc/records/cupoes.h"
#include "rpc/records/promocoes.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json promocoes_listar(EstadoApp& estado);
Json promocoes_regra_guardar(EstadoApp& estado, const rpc::promocoes::RegraIn& in);
Json promocoes_cupao_guardar(EstadoApp& estado, const rpc::promocoes::CupaoIn& in);
Json promocoes_calcular(EstadoApp& estado, const rpc::promocoes::CalcularIn& in);
Json cupoes_validar(EstadoApp& estado, const rpc::cupoes::ValidarIn& in);

}  // namespace mercalo::servicos
