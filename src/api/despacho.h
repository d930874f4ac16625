// The dispatcher of the API's routes: one table of (method, path pattern,
// key permission, handler). Routing reads only its paths (whether a path
// exists); the dispatcher picks the row of the method, tests the row's
// permission on the accepted key and runs the handler. A route is served by
// giving its row a handler.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/chamada.h"
#include "api/resposta.h"
#include "api/rotas.h"
#include "state/estado.h"

namespace mercalo::api {

// A route's handler: the accepted key's context, the request as received
// and its decoded path segments (what follows /api/v1).
using FuncaoRotaApi = RespostaApi (*)(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido,
                                      const std::vector<std::string>& segmentos);

struct RotaApi {
  std::string_view metodo;                   // exact, upper case
  std::string_view padrao;                   // relative to /api/v1; a segment "{…}" matches any segment
  std::optional<std::string_view> permissao; // tested with exigir_permissao_api before the handler
  FuncaoRotaApi funcao = nullptr;            // none yet: the method is not served there
};

// The table, in routing order.
const std::vector<RotaApi>& rotas_api();
// Whether the pattern matches the segments: as many, each a parameter or equal.
bool padrao_serve(std::string_view padrao, const std::vector<std::string>& segmentos);

// Passes when the key's effective permissions hold the name; otherwise 403
// "sem_permissao", naming the permission by its catalogue description.
std::optional<RespostaApi> exigir_permissao_api(const std::vector<std::string>& permissoes, std::string_view nome);

// Serves the request on the row of its method and path; 405
// "metodo_nao_permitido" when no row serves that method on that path.
RespostaApi executar_rota_api(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido,
                              const std::vector<std::string>& segmentos);

}  // namespace mercalo::api
