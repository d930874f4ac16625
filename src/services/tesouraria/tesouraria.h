// Treasury: money accounts, cost centres and the movements recorded by hand
// (money in or out, transfers between accounts) with their cancellation.
#pragma once
#include "core/json.h"
#include "rpc/records/documentos_lista.h"
#include "rpc/records/periodos.h"
#include "rpc/records/tesouraria.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json tesouraria_conta_guardar(EstadoApp& estado, const rpc::tesouraria::ContaIn& in);
Json tesouraria_centros(EstadoApp& estado);
Json tesouraria_centro_guardar(EstadoApp& estado, const rpc::tesouraria::CentroIn& in);
Json tesouraria_movimento(EstadoApp& estado, const rpc::tesouraria::MovimentoIn& in);
Json tesouraria_transferencia(EstadoApp& estado, const rpc::tesouraria::TransferenciaIn& in);
Json tesouraria_anular(EstadoApp& estado, const rpc::documentos::AnularIn& in);

// Reports over the cash flow (vw_fluxo); cancelled movements count in no total.
Json tesouraria_contas(EstadoApp& estado);
Json tesouraria_fluxo(EstadoApp& estado, const rpc::tesouraria::FluxoIn& in);
Json tesouraria_resumo_mensal(EstadoApp& estado, const rpc::tesouraria::AnoIn& in);
Json tesouraria_por_centro(EstadoApp& estado, const rpc::tesouraria::PeriodoIn& in);

}  // namespace mercalo::servicos
