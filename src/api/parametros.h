// The query-parameter readers of the API's list and read routes, and the page
// envelope every list answers with. A reader that refuses gives 400
// pedido_invalido naming the parameter; the first refusal ends the request.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/comum.h"
#include "api/rotas.h"

namespace mercalo::api {

// The value of a parameter (an empty value is present, with the empty text).
std::optional<std::string> parametro_consulta(const PedidoApi& pedido, std::string_view nome);
// Absent, or an optional sign and digits fitting a signed 64-bit integer.
RecusaApi parametro_inteiro(const PedidoApi& pedido, std::string_view nome, std::optional<int64_t>& valor);
// `limite`: 100 when absent, then kept within 1 to 1000.
RecusaApi parametro_limite(const PedidoApi& pedido, int64_t& limite);
// `armazem_id`, or the given default.
RecusaApi parametro_armazem(const PedidoApi& pedido, int64_t padrao, int64_t& armazem);
// A date "AAAA-MM-DD" at the start (spaces read as "T"); the whole text.
RecusaApi parametro_data(const PedidoApi& pedido, std::string_view nome, std::optional<std::string>& valor);
// "true", "sim", "1" or "s" in any case is yes; any other text no.
std::optional<bool> parametro_booleano(const PedidoApi& pedido, std::string_view nome);
// "%" + q + "%" when `q` is present (its "%" and "_" stay wildcards).
std::optional<std::string> padrao_pesquisa(const std::optional<std::string>& q);

// {dados: the first `limite` records, mais: whether one was left over,
// seguinte: the last shown id when mais, else null}.
Json pagina_api(Json registos, int64_t limite);
// The sum of a member over a list of objects; a missing or non-numeric
// member counts 0.
double somar_membro(const Json& lista, const char* nome);
// 200 with the value.
RespostaApi resposta_resultado(const Json& valor);

}  // namespace mercalo::api
