// The staff and payroll steps of an import run: employees with their
// lookups, family and holidays, then the payroll history.
#pragma once
#include <optional>

#include "services/importacao/execucao.h"

namespace mercalo::importacao {

// Departments, functions, categories, employees (matched by `id_origem`),
// their family members and holiday periods.
void importar_rh(ContextoImportacao& ctx);

// Processed months with payslips and lines, fees of independent workers, and
// the changes and advance instalments not yet processed.
void importar_processamentos(ContextoImportacao& ctx);

// The month 1 to 12 of the first candidate present: a number that rounds to
// one, or a month name or abbreviation (Março, mar., Dezembro); none
// otherwise.
std::optional<int> mes_origem(const LinhaOrigem& linha, Candidatos candidatos);

}  // namespace mercalo::importacao
