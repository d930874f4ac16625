/*
 * Keeps the holiday periods and the benefit periods of employees, each with a call to list a year
 * and one to save; benefits can also be deleted. Saving follows one pattern: check the period,
 * then update when an id is given or insert when not, and return the id. The two lists differ in
 * what a year means: holidays are found by a stored year taken from the start date, benefits by
 * comparing the years of both dates at query time.
 */
#include <charconv>
#include <string>

#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "services/rh/rh.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// The year written by the first four characters of a date (an optional sign
// and digits); 0 when they are no integer.
int64_t ano_da_data_ferias(std::string_view data) {
  std::string_view t = data.substr(0, 4);
  // from_chars takes a minus but no plus, so one plus is dropped by hand. It stays when another
  // sign follows, so "+-12" still fails instead of being read as -12.
  if (t.size() > 1 && t[0] == '+' && t[1] != '-' && t[1] != '+') t.remove_prefix(1);
  int64_t ano = 0;
  const auto [fim, ec] = std::from_chars(t.data(), t.data() + t.size(), ano);
  // The whole piece must be used: "20a4" stops at the letter and gives 0.
  return ec == std::errc() && fim == t.data() + t.size() ? ano : 0;
}

// Dates are compared as texts, which orders "%Y-%m-%d" correctly.
bool periodo_valido_rh(const std::string& inicio, const std::string& fim) {
  // Equal dates pass, so a period of one day is allowed.
  return inicio.size() == 10 && fim >= inicio;
}

}  // namespace

Json rh_ferias(EstadoApp& estado, const rpc::rh::AnoIn& in) {
  exigir_permissao(estado, "rh.funcionarios");
  return estado.pool.obter().linhas(
      "SELECT fe.*, f.nome FROM rh_ferias fe JOIN funcionarios f ON f.id = fe.funcionario_id "
      "WHERE fe.ano = ? ORDER BY fe.data_inicio",
      {in.ano});
}

// A period belongs to the year it starts in, also when it runs into the next.
Json rh_ferias_guardar(EstadoApp& estado, const rpc::rh::FeriasIn& in) {
  exigir_permissao(estado, "rh.funcionarios");
  if (!periodo_valido_rh(in.data_inicio, in.data_fim) || in.dias < 1)
    throw erro_msg("Indique as datas e o número de dias de férias.");
  // Worked out again on each save, so moving the start to another year moves the period too. One
  // from 2024-12-20 to 2025-01-05 is kept under 2024.
  const int64_t ano = ano_da_data_ferias(in.data_inicio);
  // The default applies to updates too: a call without a state sets the row back to MARCADA.
  const std::string estado_ferias = in.estado.value_or("MARCADA");
  auto c = estado.pool.obter();
  if (in.id) {
    c.executar(
        "UPDATE rh_ferias SET funcionario_id = ?, ano = ?, data_inicio = ?, data_fim = ?, dias = ?, estado = ?, "
        "observacoes = ? WHERE id = ?",
        {in.funcionario_id, ano, in.data_inicio, in.data_fim, in.dias, estado_ferias, in.observacoes, *in.id});
    return {{"id", *in.id}};
  }
  const int64_t id = c.inserir(
      "INSERT INTO rh_ferias (funcionario_id, ano, data_inicio, data_fim, dias, estado, observacoes) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      {in.funcionario_id, ano, in.data_inicio, in.data_fim, in.dias, estado_ferias, in.observacoes});
  return {{"id", id}};
}

// Every period that touches the year: from the year of its start to the year
// of its end, both included.
Json rh_prestacoes(EstadoApp& estado, const rpc::rh::AnoIn& in) {
  exigir_permissao(estado, "rh.funcionarios");
  // A period from 2023-11-01 to 2025-02-28 is listed for 2023, 2024 and 2025. The year is bound as
  // text because substr gives text.
  return estado.pool.obter().linhas(
      "SELECT p.*, f.nome, f.numero FROM rh_prestacoes p JOIN funcionarios f ON f.id = p.funcionario_id "
      "WHERE substr(p.data_inicio, 1, 4) <= ?1 AND substr(p.data_fim, 1, 4) >= ?1 ORDER BY p.data_inicio DESC",
      {std::to_string(in.ano)});
}

Json rh_prestacao_guardar(EstadoApp& estado, const rpc::rh::PrestacaoIn& in) {
  const Sessao sessao = exigir_permissao(estado, "rh.funcionarios");
  const std::string tipo(aparar_unicode(in.tipo));
  // periodo_valido_rh checks the length of the start only, so the end is checked here. A type made
  // of blanks is empty after the trim and is refused.
  if (tipo.empty() || in.data_fim.size() != 10 || !periodo_valido_rh(in.data_inicio, in.data_fim))
    throw erro_msg("Indique o tipo e um período válido (a data final não pode ser anterior à inicial).");
  // Figures below the minimum are raised, not refused: a negative net becomes 0, and fewer than
  // one month becomes 1.
  const int64_t liquido_mensal = in.liquido_mensal < 0 ? 0 : in.liquido_mensal;
  const int64_t meses = in.meses < 1 ? 1 : in.meses;
  const auto observacoes = texto_opcional(in.observacoes);
  auto c = estado.pool.obter();
  if (in.id) {
    // The entry date and the user are not touched, so they keep telling who first recorded the
    // benefit and when. No row changed means the id is unknown.
    if (c.executar("UPDATE rh_prestacoes SET funcionario_id = ?, tipo = ?, data_inicio = ?, data_fim = ?, "
                   "liquido_mensal = ?, meses = ?, suspensao = ?, observacoes = ? WHERE id = ?",
                   {in.funcionario_id, tipo, in.data_inicio, in.data_fim, liquido_mensal, meses, in.suspensao,
                    observacoes, *in.id}) == 0)
      throw Erro::nao_encontrado();
    return {{"id", *in.id}};
  }
  const int64_t id = c.inserir(
      "INSERT INTO rh_prestacoes (funcionario_id, tipo, data_inicio, data_fim, liquido_mensal, meses, suspensao, "
      "observacoes, data, utilizador_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {in.funcionario_id, tipo, in.data_inicio, in.data_fim, liquido_mensal, meses, in.suspensao, observacoes,
       hoje_iso(), sessao.id});
  return {{"id", id}};
}

Json rh_prestacao_eliminar(EstadoApp& estado, const rpc::rh::IdIn& in) {
  exigir_permissao(estado, "rh.funcionarios");
  // The row count is not looked at, so deleting an id that is already gone also succeeds.
  estado.pool.obter().executar("DELETE FROM rh_prestacoes WHERE id = ?", {in.id});
  return nullptr;
}

}  // namespace mercalo::servicos
