// Periods of recurring contracts: their length, the date step and the label
// the invoices and the list show ("Março 2026", "Março 2026 a Maio 2026").
#pragma once
#include <string>
#include <string_view>

#include "core/relogio.h"

namespace mercalo::servicos {

// 12 ANUAL, 6 SEMESTRAL, 3 TRIMESTRAL, 1 for anything else.
int meses_periodicidade(std::string_view periodicidade);
// The date n months later, its day cut to the target month's length; the same
// date when the result falls outside the calendar.
Data somar_meses(Data d, int meses);
// The label of the period that begins on `inicio`.
std::string nome_mes(Data inicio, std::string_view periodicidade);
// The trimmed text read as "%Y-%m-%d", or "Data inválida: " + the text as given.
Data data_obrigatoria(std::string_view texto);

}  // namespace mercalo::servicos
