// The electronic-invoicing methods: settings, state, the queue and the
// series the tax authority assigns.
#pragma once
#include "core/json.h"
#include "rpc/records/fe.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json fe_estado(EstadoApp& estado);
Json fe_guardar(EstadoApp& estado, const rpc::fe::GuardarIn& in);
Json fe_envios(EstadoApp& estado, const rpc::fe::EnviosIn& in);
Json fe_processar(EstadoApp& estado);
Json fe_reenviar(EstadoApp& estado, const rpc::fe::IdIn& in);
Json fe_corrigir(EstadoApp& estado, const rpc::fe::CorrigirIn& in);
Json fe_listar_series(EstadoApp& estado);
Json fe_solicitar_serie(EstadoApp& estado, const rpc::fe::SerieIn& in);

}  // namespace mercalo::servicos
