// Pricing a sale with the automatic promotion rules, and checking a coupon.
// Both only read; the point of sale asks them through "promocoes.calcular" and
// "cupoes.validar", and issuing a sale calls them again inside its own
// transaction.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/conexao.h"

namespace mercalo::servicos {

// One line of a sale to price.
struct LinhaPromocao {
  std::optional<int64_t> familia_id;
  int64_t artigo_id = 0;
  double quantidade = 0;
};

// The automatic discount of a line: 0 to 100 with at most four decimals, and
// the name of the rule that gave it (none when no rule applies).
struct DescontoPromocao {
  double desconto_pct = 0;
  std::optional<std::string> regra;
};

// The money off a line worth `valor` cêntimos at `desconto_pct`: rounded to
// whole cêntimos, of the line's sign and never beyond its value (a percentage
// above 100 counts as 100; a negative or NaN one gives nothing).
int64_t desconto_da_linha(int64_t valor, double desconto_pct);

// A coupon that may be used.
struct CupaoValido {
  std::string tipo;
  double valor = 0;
  std::optional<std::string> descricao;
};

// One discount per line, in line order, from the active rules in force at
// `agora` (a local date-time "%Y-%m-%dT%H:%M:%S").
std::vector<DescontoPromocao> aplicar_promocoes(db::Executor& c, const std::vector<LinhaPromocao>& linhas,
                                                std::string_view agora);

// The coupon `codigo` (trimmed, any letter case) for a purchase of `total`
// cêntimos on the day `hoje`; a sentence saying why it cannot be used.
CupaoValido validar_cupao(db::Executor& c, std::string_view codigo, int64_t total, std::string_view hoje);

// An hour of the day as "HH:MM" from "H:MM", "HH:MM", "H:M"...; none when the
// text is not an hour of 0 to 23 and a minute of 0 to 59.
std::optional<std::string> hora_normalizada(std::string_view texto);
// Absent or empty passes; anything else must read as an hour.
bool hora_valida(const std::optional<std::string>& texto);
// Only the weekday digits "1" (Monday) to "7" (Sunday), in their order.
std::string filtrar_dias_semana(std::string_view texto);

}  // namespace mercalo::servicos
