/*
 * Does the calendar arithmetic of contract periods: the periodicity gives a number of months,
 * which drives both the step to the next date and the label.
 */
#include "services/avencas/periodos.h"

#include <array>

#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"

namespace mercalo::servicos {

namespace {

constexpr std::array<std::string_view, 12> kNomesDosMeses = {
    "Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
    "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};

// Months run from 1 to 12, hence the - 1; the date must be valid.
std::string mes_e_ano(Data d) {
  return std::string(kNomesDosMeses[unsigned(d.month()) - 1]) + " " + std::to_string(int(d.year()));
}

}  // namespace

int meses_periodicidade(std::string_view periodicidade) {
  if (periodicidade == "ANUAL") return 12;
  if (periodicidade == "SEMESTRAL") return 6;
  if (periodicidade == "TRIMESTRAL") return 3;
  return 1;
}

Data somar_meses(Data d, int meses) {
  using namespace std::chrono;
  // Adding to year and month alone carries the year without touching the day: November 2026 plus 3
  // is February 2027.
  const year_month ym = year_month(d.year(), d.month()) + months(meses);
  if (!ym.ok() || ym.year() < year(1) || ym.year() > year(9999)) return d;
  const day ultimo = year_month_day_last(ym.year(), month_day_last(ym.month())).day();
  // 2026-01-31 plus one month gives 2026-02-28.
  return Data(ym.year(), ym.month(), d.day() > ultimo ? ultimo : d.day());
}

std::string nome_mes(Data inicio, std::string_view periodicidade) {
  const int m = meses_periodicidade(periodicidade);
  if (m == 1) return mes_e_ano(inicio);
  if (m == 12 && unsigned(inicio.month()) == 1) return std::to_string(int(inicio.year()));
  // The label ends on the period's last month, hence m - 1: March plus 2 is May.
  return mes_e_ano(inicio) + " a " + mes_e_ano(somar_meses(inicio, m - 1));
}

Data data_obrigatoria(std::string_view texto) {
  auto d = ler_data_iso(aparar_unicode(texto));
  if (!d) throw erro_msg("Data inválida: " + std::string(texto));
  return *d;
}

}  // namespace mercalo::servicos
