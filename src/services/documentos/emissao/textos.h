// Small helpers of document issue and of the document views and files:
// extra costs, due dates, transport details, short decimals and optional
// texts.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace mercalo::emissao {

// An extra purchase cost as the caller sent it, and as it is stored.
struct CustoPedido {
  std::string tipo;
  std::optional<std::string> descricao;
  int64_t valor = 0;
};
// The costs above zero, in order, with their description trimmed (none when
// empty).
std::vector<CustoPedido> custos_validos(const std::vector<CustoPedido>& custos);

// The date plus the days; the date text unchanged when the days are below 1
// or it is not a "%Y-%m-%d" date. A term that leaves the calendar (after the
// year 9999) fails with "Prazo de pagamento demasiado longo.".
std::string data_vencimento_prazo(std::string_view data, int64_t dias);

// A JSON object as its compact text; anything else gives none.
std::optional<std::string> transporte_texto(const std::optional<Json>& transporte);

// At most three decimals, trailing zeros and point removed: 2.5, 3, 0.123.
std::string decimal_texto(double valor);

// The JSON value a text holds; none when absent or not valid JSON.
std::optional<Json> json_de_texto(const std::optional<std::string>& texto);

// The text, or "PENDENTE" when absent.
std::string estado_ou_pendente(const std::optional<std::string>& estado);

}  // namespace mercalo::emissao
