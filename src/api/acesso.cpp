#include "api/acesso.h"

#include "api/autenticacao.h"
#include "api/config.h"
#include "api/despacho.h"

namespace mercalo::api {

ResultadoApi acesso_e_rota_api(EstadoApp& estado, const PedidoApi& pedido, const std::string& ip,
                               const std::vector<std::string>& segmentos) {
  // The settings are read on every request, so a change applies at once.
  try {
    ler_config_api(estado.pool);
  } catch (const Erro& e) {
    return {std::nullopt, resposta_erro_api(e), false};
  }
  if (auto bloqueio = verificar_bloqueio(ip)) return {std::nullopt, std::move(*bloqueio), false};

  auto chave = chave_do_pedido(pedido.cabecalhos);
  if (!chave) {
    contar_falha_api(ip);
    return {std::nullopt, resposta_sem_chave(), false};
  }
  auto autenticada = autenticar_chave(estado, *chave, ip);
  if (auto* recusa = std::get_if<RecusaChave>(&autenticada)) {
    // Only an unidentified key counts toward the address's lock-out.
    if (recusa->resposta.estado == 401 && !recusa->chave_id) contar_falha_api(ip);
    return {recusa->chave_id, std::move(recusa->resposta), false};
  }
  const ChamadaApi& chamada = std::get<ChamadaApi>(autenticada);

  auto limite = aplicar_limite_minuto(chamada.chave_id, chamada.limite_minuto);
  if (auto* recusa = std::get_if<RespostaApi>(&limite)) return {chamada.chave_id, std::move(*recusa), true};
  const auto restantes = std::get<std::optional<int64_t>>(limite);

  RespostaApi r = executar_rota_api(estado, chamada, pedido, segmentos);
  if (restantes) {
    r = com_cabecalho(std::move(r), "X-RateLimit-Limit", std::to_string(chamada.limite_minuto));
    r = com_cabecalho(std::move(r), "X-RateLimit-Remaining", std::to_string(*restantes));
  }
  return {chamada.chave_id, std::move(r), true};
}

}  // namespace mercalo::api
