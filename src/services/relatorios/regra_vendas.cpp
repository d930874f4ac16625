/*
 * Checks the channel name and builds, as text, the SQL conditions that narrow a query over
 * documentos d to a channel or a warehouse.
 */
#include "services/relatorios/regra_vendas.h"

#include "core/erro.h"

namespace mercalo::servicos {

void canal_valido(const std::optional<std::string>& canal) {
  if (canal && *canal != "api" && *canal != "balcao") throw erro_msg("Canal inválido: use «api» ou «balcao».");
}

std::string condicao_canal(int parametro) {
  const std::string p = "?" + std::to_string(parametro);
  // Compares two truth values: for "balcao" the left side is 0, so documents without an API key
  // match. Any other text would act the same, hence canal_valido.
  return "(" + p + " IS NULL OR (" + p + " = 'api') = (d.api_chave_id IS NOT NULL))";
}

std::optional<int64_t> armazem_da_sessao(const EstadoApp& estado) {
  auto s = sessao_atual(estado);
  if (!s) return std::nullopt;
  return s->armazem_id;
}

std::string filtro_armazem(std::optional<int64_t> armazem) {
  if (!armazem) return {};
  return " AND d.armazem_id = " + std::to_string(*armazem);
}

}  // namespace mercalo::servicos
