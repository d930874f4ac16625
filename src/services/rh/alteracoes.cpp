/*
 * Keeps the changes entered for a payroll month and turns a salary advance into one such change
 * per instalment. The calls meet in the table rh_alteracoes, where a row belongs to an employee, a
 * year, a month and a code of rh_rubricas, and each call first asks for the same permission.
 * Adding a change depends on the state of the whole month, while deleting one depends on the row's
 * own processado flag. An advance stores its record, its instalments and any cash movement in one
 * transaction.
 */
#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "db/pool.h"
#include "services/rh/motor.h"
#include "services/rh/rh.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

Json rh_alteracoes(EstadoApp& estado, const rpc::rh::MesIn& in) {
  exigir_permissao(estado, "rh.processamento");
  return estado.pool.obter().linhas(
      "SELECT a.*, f.nome, r.descricao AS rubrica_desc, r.tipo FROM rh_alteracoes a "
      "JOIN funcionarios f ON f.id = a.funcionario_id JOIN rh_rubricas r ON r.codigo = a.rubrica "
      "WHERE a.ano = ? AND a.mes = ? ORDER BY f.nome, r.ordem",
      {in.ano, in.mes});
}

// The month is checked and the change added in one write transaction, so a
// run of the month that commits meanwhile either took the change or makes
// this call refuse it.
Json rh_alteracao_guardar(EstadoApp& estado, const rpc::rh::AlteracaoIn& in) {
  exigir_permissao(estado, "rh.processamento");
  if (in.mes < 1 || in.mes > 12) throw erro_msg("Mês inválido.");
  const double quantidade = exigir_quantidade(in.quantidade.value_or(0), "Quantidade inválida.");
  const int64_t valor = exigir_centimos(in.valor.value_or(0), "Valor inválido.");

  auto tx = db::iniciar_transacao(estado.pool);
  // The check runs on tx, not on another connection, so it belongs to the same transaction as the
  // insert.
  if (mes_processado(tx, in.ano, in.mes))
    throw erro_msg("Este mês já foi processado. Anule o processamento para fazer alterações.");
  if (!tx.texto("SELECT codigo FROM rh_rubricas WHERE codigo = ?", {in.rubrica}))
    throw erro_msg("Rubrica inválida.");
  // Codes 004 and 005 may be stored with neither figure. For the others one positive figure is
  // enough: quantity 0 with value 5000 passes.
  if (!(quantidade > 0) && valor <= 0 && in.rubrica != "004" && in.rubrica != "005")
    throw erro_msg("Indique a quantidade ou o valor.");
  const int64_t id = tx.inserir(
      "INSERT INTO rh_alteracoes (funcionario_id, ano, mes, rubrica, quantidade, valor, descricao, data) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      {in.funcionario_id, in.ano, in.mes, in.rubrica, quantidade, valor, texto_opcional(in.descricao), hoje_iso()});
  tx.commit();
  return {{"id", id}};
}

Json rh_alteracao_eliminar(EstadoApp& estado, const rpc::rh::IdIn& in) {
  exigir_permissao(estado, "rh.processamento");
  // The flag is tested inside the DELETE, so no run can mark the row between check and removal. An
  // unknown id also deletes nothing and gets the same message.
  if (estado.pool.obter().executar("DELETE FROM rh_alteracoes WHERE id = ? AND processado = 0", {in.id}) == 0)
    throw erro_msg("Não é possível eliminar uma alteração já processada.");
  return nullptr;
}

Json rh_adiantamento(EstadoApp& estado, const rpc::rh::AdiantamentoIn& in) {
  const Sessao sessao = exigir_permissao(estado, "rh.processamento");
  if (in.valor <= 0 || in.parcelas < 1 || in.parcelas > 24 || in.mes < 1 || in.mes > 12)
    throw erro_msg("Indique o valor, o número de parcelas (1 a 24) e o mês inicial.");
  // Proves that the employee exists before anything is written, and gives the name for the cash
  // movement.
  const auto nome = estado.pool.obter().texto("SELECT nome FROM funcionarios WHERE id = ?", {in.funcionario_id});
  if (!nome) throw Erro::nao_encontrado();

  const std::string hoje = hoje_iso();
  auto tx = db::iniciar_transacao(estado.pool);
  const int64_t id = tx.inserir(
      "INSERT INTO rh_adiantamentos (funcionario_id, data, valor, parcelas, ano_inicio, mes_inicio, descricao, "
      "conta_id, utilizador_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {in.funcionario_id, hoje, in.valor, in.parcelas, in.ano, in.mes, in.descricao, in.conta_id, sessao.id});
  // Equal instalments; the last one carries the remainder.
  const int64_t parcela = in.valor / in.parcelas;
  for (int64_t k = 1; k <= in.parcelas; ++k) {
    // Months counted from January of the starting year, from zero. Starting in month 11, the third
    // instalment has t = 12, which gives the next year and month 1.
    const int64_t t = in.mes - 1 + (k - 1);
    // 1000 in 3 parts gives 333, 333 and 334, so the parts always add up to the advance.
    const int64_t valor = k < in.parcelas ? parcela : in.valor - (in.parcelas - 1) * parcela;
    tx.executar(
        "INSERT INTO rh_alteracoes (funcionario_id, ano, mes, rubrica, quantidade, valor, descricao, data, "
        "adiantamento_id) VALUES (?, ?, ?, '102', 0, ?, ?, ?, ?)",
        {in.funcionario_id, in.ano + t / 12, t % 12 + 1, valor,
         "Adiantamento — parcela " + std::to_string(k) + "/" + std::to_string(in.parcelas), hoje, id});
  }
  // Without an account no cash movement is made. With one, the full value leaves at once, however
  // many instalments follow.
  if (in.conta_id)
    tx.executar(
        "INSERT INTO movimentos_tesouraria (data, data_hora, conta_id, tipo, valor, descricao, utilizador_id) "
        "VALUES (?, ?, ?, 'SAIDA', ?, ?, ?)",
        {hoje, agora_iso(), *in.conta_id, in.valor, "Adiantamento salarial — " + *nome, sessao.id});
  tx.commit();
  return {{"id", id}};
}

}  // namespace mercalo::servicos
