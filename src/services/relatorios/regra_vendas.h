// The one sales rule of the system and the restrictions every sales figure
// goes through: which documents are sales and with which sign, the channel
// filter, and the warehouse a signed-in user is bound to. The reports, the
// rankings, the dashboard, the TV panel, the analytics and the assistant all
// count sales with these pieces; nothing else writes them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "state/estado.h"

namespace mercalo::servicos {

// A document of `documentos` under the alias `d` is a sale when this holds.
inline constexpr std::string_view REGRA_VENDAS = "d.tipo_codigo IN ('FR','FT','ND','NC') AND d.estado <> 'A'";
// Every summed amount or quantity of a sale is multiplied by this sign:
// credit notes count negative.
inline constexpr std::string_view SINAL_VENDA = "CASE WHEN d.tipo_codigo = 'NC' THEN -1 ELSE 1 END";

// The channel filter: absent, exactly "api" or exactly "balcao"; anything
// else fails with "Canal inválido: use «api» ou «balcao».".
void canal_valido(const std::optional<std::string>& canal);

// The SQL condition of the channel filter on `d`, for the bound parameter
// number `parametro` (bound to the canal or to NULL):
// "(?N IS NULL OR (?N = 'api') = (d.api_chave_id IS NOT NULL))".
std::string condicao_canal(int parametro);

// The warehouse the current caller's session is bound to (the call's
// context first, then the desktop window's session); none without a session
// or for a user bound to no warehouse. Never fails.
std::optional<int64_t> armazem_da_sessao(const EstadoApp& estado);

// " AND d.armazem_id = <id>" for a warehouse, "" for none: appended to the
// WHERE conditions of a query over `documentos d`. Only the integer reaches
// the SQL text.
std::string filtro_armazem(std::optional<int64_t> armazem);

}  // namespace mercalo::servicos
