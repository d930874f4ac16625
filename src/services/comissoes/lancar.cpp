/*
 * Posts one month's sales commissions as payroll changes, one row per seller with a positive
 * amount. The month is checked and turned into its first and last day, the report is computed for
 * those dates, and a transaction then swaps the month's unused rows for new ones and records the
 * audit entry. Running it again for the same month therefore replaces the amounts instead of
 * adding to them.
 */
#include <chrono>
#include <cstdio>

#include "core/contagem.h"
#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "services/comissoes/comissoes.h"
#include "services/rh/motor.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

Json comissoes_lancar(EstadoApp& estado, const rpc::comissoes::MesIn& in) {
  using namespace std::chrono;
  const Sessao sessao = exigir_permissao(estado, "rh.processamento");
  const year_month_day primeiro{year{in.ano}, month{in.mes}, day{1}};
  // December has no month 13, so it rolls over to January of the next year.
  const year_month_day seguinte = in.mes == 12 ? year_month_day{year{in.ano + 1}, January, day{1}}
                                               : year_month_day{year{in.ano}, month{in.mes + 1}, day{1}};
  // The range test reads in.mes itself because month keeps only a small value and could turn a
  // large number into a valid month. It must come before the dates are converted to days.
  if (in.mes < 1 || in.mes > 12 || !primeiro.ok() || !seguinte.ok()) throw erro_msg("Mês inválido.");
  // One day before the next month's first handles month lengths and leap years: for February 2024,
  // 1 March less a day is 29 February.
  const year_month_day ultimo{sys_days{seguinte} - days{1}};

  if (mes_processado(estado.pool, in.ano, int64_t(in.mes)))
    throw erro_msg("Os salários deste mês já foram processados. Anule o processamento para lançar as comissões.");

  const Json relatorio = calcular_comissoes(estado.pool, data_iso(primeiro), data_iso(ultimo));
  char rotulo[16];
  std::snprintf(rotulo, sizeof rotulo, "%02u/%d", in.mes, in.ano);

  auto tx = db::iniciar_transacao(estado.pool);
  // Earlier postings that payroll has not used are replaced.
  tx.executar("DELETE FROM rh_alteracoes WHERE rubrica = ? AND ano = ? AND mes = ? AND processado = 0",
              {"019", in.ano, int64_t(in.mes)});
  int64_t lancados = 0, total = 0;
  const std::string hoje = hoje_iso();
  for (const auto& v : relatorio["vendedores"]) {
    const int64_t comissao = v["comissao"].get<int64_t>();
    // A seller whose credit notes cancel or exceed the sales gets no row and is left out of the
    // count and total.
    if (comissao <= 0) continue;
    tx.executar(
        "INSERT INTO rh_alteracoes (funcionario_id, ano, mes, rubrica, quantidade, valor, descricao, data) "
        "VALUES (?, ?, ?, ?, 0, ?, ?, ?)",
        {v["vendedor_id"].get<int64_t>(), in.ano, int64_t(in.mes), "019", comissao,
         "Comissões de vendas de " + std::string(rotulo), hoje});
    ++lancados;
    total += comissao;
  }
  tx.executar("INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (?, 'COMISSAO', ?)",
              {sessao.id, "Comissões de " + std::string(rotulo) + " lançadas nos salários: " +
                              contagem(lancados, "vendedor", "vendedores") + ", " + formatar_centimos(total) + " Kz"});
  // The delete, the new rows and the audit entry take effect together here.
  tx.commit();
  return {{"lancados", lancados}, {"total", total}, {"mes", rotulo}};
}

}  // namespace mercalo::servicos
