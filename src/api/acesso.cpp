#include "api/acesso.h"

#include "api/config.h"

namespace mercalo::api {

ResultadoApi acesso_e_rota_api(EstadoApp& estado, const PedidoApi&, const std::string&,
                               const std::vector<std::string>&) {
  // The settings are read on every request, so a change applies at once.
  try {
    ler_config_api(estado.pool);
  } catch (const Erro& e) {
    return {std::nullopt, resposta_erro_api(e), false};
  }
  // No access key can be accepted yet: every route is refused as a request
  // without a valid key. The key checks and the handlers take their place here.
  return {std::nullopt, resposta_erro_api(Erro::nao_autenticado()), false};
}

}  // namespace mercalo::api
