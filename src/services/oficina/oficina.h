// The workshop: customers' vehicles and their numbered service orders.
#pragma once
#include "core/json.h"
#include "rpc/records/oficina.h"
#include "state/estado.h"

namespace mercalo::servicos {

// Callers need the workshop permission: the functions declared here check it before they read or
// write.
Json oficina_viaturas(EstadoApp& estado, const rpc::oficina::FiltroIn& in);
Json oficina_viatura_guardar(EstadoApp& estado, const rpc::oficina::ViaturaIn& in);
Json oficina_sugestoes(EstadoApp& estado);

Json oficina_ordens(EstadoApp& estado, const rpc::oficina::FiltroIn& in);
Json oficina_ordem(EstadoApp& estado, const rpc::oficina::IdIn& in);
Json oficina_ordem_guardar(EstadoApp& estado, const rpc::oficina::OrdemIn& in);
Json oficina_ordem_estado(EstadoApp& estado, const rpc::oficina::EstadoIn& in);
// The one call that takes an order to FACTURADA; from then on oficina_ordem_guardar and
// oficina_ordem_estado refuse to change it.
Json oficina_associar(EstadoApp& estado, const rpc::oficina::AssociarIn& in);

}  // namespace mercalo::servicos
