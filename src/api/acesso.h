// The access steps of a route of the API and its dispatch: the settings, then
// Cloudflare Access, the address lock-out, the access key and its per-minute
// limit, then the route's handler with the key's context.
#pragma once
#include <string>
#include <vector>

#include "api/rotas.h"

namespace mercalo::api {

// A request whose path is a row of the route table; its decoded segments
// (what follows /api/v1). Never fails: every failure is an answer.
ResultadoApi acesso_e_rota_api(EstadoApp& estado, const PedidoApi& pedido, const std::string& ip,
                               const std::vector<std::string>& segmentos);

}  // namespace mercalo::api
