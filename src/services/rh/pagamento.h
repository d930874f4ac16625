// The payment of a payroll run or of a fee: the record goes from processed
// and unpaid to paid, and one SAIDA treasury movement pays it, together.
#pragma once
#include <cstdint>
#include <string>

#include "db/pool.h"

namespace mercalo::servicos {

// What a payment pays: a run (rh_processamentos) or a fee (rh_honorarios).
enum class PagavelRh { Processamento, Honorario };

struct PagamentoRh {
  PagavelRh registo = PagavelRh::Processamento;
  int64_t id = 0;
  int64_t conta_id = 0;
  int64_t valor = 0;
  std::string descricao;
  int64_t utilizador_id = 0;
};

// In one write transaction: marks the record paid with an update guarded by
// its state (PROCESSADO and not paid) and, only when that update changed the
// one row, writes the movement (documento "RH-<id>" or "HON-<id>", cost
// centre 'Salários' when there is one). A record that another call paid or
// cancelled meanwhile fails with `recusa` and nothing is written.
void pagar_registo_rh(const db::Pool& pool, const PagamentoRh& p, const char* recusa);

// "03/2026": the month in two digits, "/", the year.
std::string mes_ano_rh(int64_t mes, int64_t ano);

}  // namespace mercalo::servicos
