// The sales analytics: the daily sales series of the last 121 days and what
// is read from it (the day against its habitual figure, the month-end
// forecast, the articles about to run out, the money due in and out), the
// alerts of unusual situations and the manager's panel. The panel, the
// question assistant and the daily summary e-mail build the series once per
// call with vendas_diarias and lend it to the other operations, for the same
// warehouse and the same day. Every sales figure follows regra_vendas.h.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/relogio.h"
#include "db/pool.h"
#include "state/estado.h"

namespace mercalo::servicos {

// One day's sales (cêntimos; credit notes negative, but counting 1 in docs).
// liquido and custo cover only the lines with a known cost.
struct VendaDia {
  int64_t total = 0;
  int64_t docs = 0;
  int64_t liquido = 0;
  int64_t custo = 0;
};

// The days from hoje − 120 to hoje that had a sale, and the first sale ever
// under the same warehouse filter (none when nothing was ever sold).
struct VendasDiarias {
  std::map<Data, VendaDia> dias;
  std::optional<Data> primeira_venda;
};

VendasDiarias vendas_diarias(std::optional<int64_t> armazem_id, const db::Pool& pool, Data hoje);
// Zeros for a day without an entry.
VendaDia venda_do_dia(const VendasDiarias& serie, Data dia);
// Field-by-field sum over de..ate, both included; zeros when ate < de.
VendaDia soma_periodo(const VendasDiarias& serie, Data de, Data ate);
// The habitual figure of alvo's weekday: the mean total of up to `maximo`
// same weekdays strictly before antes_de and not before the first sale.
std::optional<double> media_dia_semana(const VendasDiarias& serie, Data alvo, Data antes_de, int maximo);
// The margin in tenths of a per cent, (liquido − custo) / liquido rounded;
// none when liquido ≤ 0.
std::optional<int64_t> margem_decimas(int64_t liquido, int64_t custo);

// The day summary: the day's figures against its habitual one, the best
// article and the best customer.
Json melhores_clientes_artigos(std::optional<int64_t> armazem_id, const db::Pool& pool, const VendasDiarias& serie,
                               Data dia);
// The month-end forecast, or null before two weeks of history.
Json previsao_mes(const VendasDiarias& serie, Data hoje);
// The articles whose stock and open orders do not last a week: {n, artigos}.
Json cobertura_stock(std::optional<int64_t> armazem_id, const db::Pool& pool, const VendasDiarias& serie, Data hoje);
// Pending receivables and payables due in the next 30 days and overdue.
Json previsao_tesouraria(std::optional<int64_t> armazem_id, const db::Pool& pool, Data hoje);
// "domingo" … "sábado".
std::string nome_dia_semana(Data dia);

// One alert object with its seven keys.
Json montar_alerta(std::string tipo, std::string tom, int64_t n, int64_t valor, std::string ligacao, Json itens,
                   Json extra);
// The nine checks of unusual situations, in their fixed order; a check that
// finds nothing adds no alert.
Json alertas(const EstadoApp& estado, std::optional<int64_t> armazem_id, const VendasDiarias& serie, Data hoje);

// Yesterday's summary, the forecasts and the alerts of one warehouse (all
// when none), read in that order: {hoje, resumo, previsoes, alertas}.
Json dados_painel(const EstadoApp& estado, std::optional<int64_t> armazem, Data hoje);
// inteligencia.painel: yesterday's summary, the forecasts and the alerts.
Json inteligencia_painel(EstadoApp& estado);

}  // namespace mercalo::servicos
