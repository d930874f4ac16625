/*
 * Computes a month's payroll and either returns it as JSON or stores it as a run. Both paths take
 * their figures from calcular_salarios: the simulation through the pool, writing nothing, and
 * processing on its own write transaction. Processing stores the run first, because payslips need
 * its id and lines need the payslip's, then closes the month's changes and adds the audit row
 * before the single commit.
 */
#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "db/pool.h"
#include "services/rh/motor.h"
#include "services/rh/pagamento.h"
#include "services/rh/rh.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

Json texto_ou_nulo_rh(const std::optional<std::string>& t) { return t ? Json(*t) : Json(nullptr); }

Json salario_json(const SalarioFuncionario& s) {
  Json linhas = Json::array();
  // A line without a quantity gets null instead of losing the key, so each line has the same five
  // keys.
  for (const auto& l : s.linhas)
    linhas.push_back({{"rubrica", l.rubrica},
                      {"descricao", l.descricao},
                      {"tipo", l.tipo},
                      {"quantidade", l.quantidade ? Json(*l.quantidade) : Json(nullptr)},
                      {"valor", l.valor}});
  const auto& f = s.funcionario;
  return {{"funcionario_id", f.id},
          {"nome", f.nome},
          {"departamento", texto_ou_nulo_rh(f.departamento)},
          {"funcao", texto_ou_nulo_rh(f.funcao)},
          {"salario_base", f.salario_base},
          {"total_remuneracoes", s.total_remuneracoes},
          {"base_inss", s.base_inss},
          {"inss_trabalhador", s.inss_trabalhador},
          {"inss_empregador", s.inss_empregador},
          {"base_irt", s.base_irt},
          {"irt", s.irt},
          {"total_descontos", s.total_descontos},
          {"liquido", s.liquido},
          {"linhas", std::move(linhas)}};
}

}  // namespace

Json rh_simular(EstadoApp& estado, const rpc::rh::MesIn& in) {
  exigir_permissao(estado, "rh.processamento");
  // Starting from an array makes a month without employees give an empty list, where rh_processar
  // refuses it.
  Json r = Json::array();
  for (const auto& s : calcular_salarios(estado.pool, in.ano, in.mes)) r.push_back(salario_json(s));
  return r;
}

// The month is read and stored inside one write transaction: a change saved
// meanwhile waits for the commit and then finds the month processed, so every
// change marked processed is on a payslip of this run.
Json rh_processar(EstadoApp& estado, const rpc::rh::MesIn& in) {
  const Sessao sessao = exigir_permissao(estado, "rh.processamento");
  if (in.mes < 1 || in.mes > 12) throw erro_msg("Mês inválido.");

  auto tx = db::iniciar_transacao(estado.pool);
  // Asked on `tx`, so that no other run of the month can be stored between this check and the
  // insert. A cancelled run is no longer PROCESSADO and does not count, so its month can be
  // processed again.
  if (mes_processado(tx, in.ano, in.mes)) throw erro_msg("Este mês já foi processado.");
  const auto salarios = calcular_salarios(tx, in.ano, in.mes);
  if (salarios.empty()) throw erro_msg("Não há funcionários activos para processar.");
  int64_t total_liquido = 0;
  // Summed before the insert because the run's row holds the total; rh_pagar later pays that
  // stored figure and does not add up the payslips.
  for (const auto& s : salarios)
    total_liquido = somar_centimos(total_liquido, s.liquido, "Total líquido do processamento inválido.");

  const int64_t id = tx.inserir(
      "INSERT INTO rh_processamentos (ano, mes, data, utilizador_id, total_liquido) VALUES (?, ?, ?, ?, ?)",
      {in.ano, in.mes, agora_iso(), sessao.id, total_liquido});
  for (const auto& s : salarios) {
    const auto& f = s.funcionario;
    // The payslip takes its own copy of the name, department, bank and the other employee columns,
    // so a later edit of the employee leaves it as it was issued.
    const int64_t recibo = tx.inserir(
        "INSERT INTO rh_recibos (processamento_id, funcionario_id, numero, nome, nif, inss_numero, departamento, "
        "funcao, categoria, provincia, municipio, banco, iban, salario_base, total_remuneracoes, base_inss, "
        "inss_trabalhador, inss_empregador, base_irt, irt, total_descontos, liquido) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {id, f.id, f.numero, f.nome, f.nif, f.inss_numero, f.departamento, f.funcao, f.categoria, f.provincia,
         f.municipio, f.banco, f.iban, f.salario_base, s.total_remuneracoes, s.base_inss, s.inss_trabalhador,
         s.inss_empregador, s.base_irt, s.irt, s.total_descontos, s.liquido});
    // Written in the engine's order, earnings before deductions; rh_recibos reads them back by id,
    // which keeps that order.
    for (const auto& l : s.linhas)
      tx.executar(
          "INSERT INTO rh_recibo_linhas (recibo_id, rubrica, descricao, tipo, quantidade, valor) "
          "VALUES (?, ?, ?, ?, ?, ?)",
          {recibo, l.rubrica, l.descricao, l.tipo, l.quantidade, l.valor});
  }
  // Marks the changes as used by this run; rh_anular sets them back to 0 when it cancels the run,
  // which opens them for the next one.
  tx.executar("UPDATE rh_alteracoes SET processado = 1 WHERE ano = ? AND mes = ? AND processado = 0",
              {in.ano, in.mes});
  tx.executar("INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (?, 'RH_PROCESSAR', ?)",
              {sessao.id, mes_ano_rh(in.mes, in.ano)});
  tx.commit();
  return {{"id", id}, {"funcionarios", static_cast<int64_t>(salarios.size())}, {"total_liquido", total_liquido}};
}

}  // namespace mercalo::servicos
