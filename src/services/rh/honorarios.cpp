/*
 * Handles the fees of self-employed workers: lists a month's fees, works out a new one with its
 * withheld tax, pays it and cancels it. Two columns of rh_honorarios steer the actions: a fee can
 * be paid or cancelled only while estado is PROCESSADO and pago is not 1. Processing and
 * cancelling each read and write in one transaction, while payment is handed to pagar_registo_rh
 * after a first check. The tax percentage comes from the configuration and is copied onto each
 * fee, so a later change leaves stored fees as they were.
 */
#include <cmath>

#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "services/rh/motor.h"
#include "services/rh/pagamento.h"
#include "services/rh/rh.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// A percentage, used when the setting is missing or does not parse. The list and the processing
// share it, so the rate shown is the rate applied.
constexpr double kIrtIndependentesOmissao = 6.5;
constexpr const char* kHonorarioNaoPagavel = "Este honorário não pode ser pago (anulado ou já pago).";

// A fee that may be cancelled, or the sentence that refuses it.
void honorario_anulavel(db::Executor& c, int64_t id) {
  // Reads through the caller's executor, so that this check belongs to the same transaction as the
  // update after it.
  const auto h = c.linha("SELECT estado, pago FROM rh_honorarios WHERE id = ?", {id});
  if (!h) throw Erro::nao_encontrado();
  if ((*h)["estado"] != "PROCESSADO") throw erro_msg("O honorário já está anulado.");
  if ((*h)["pago"] == 1) throw erro_msg("O honorário já foi pago: anule primeiro o pagamento no Fluxo de Caixa.");
}

}  // namespace

Json rh_honorarios(EstadoApp& estado, const rpc::rh::MesIn& in) {
  exigir_permissao(estado, "rh.processamento");
  auto c = estado.pool.obter();
  Json honorarios = c.linhas(
      "SELECT h.*, f.nome, f.nif, f.numero FROM rh_honorarios h JOIN funcionarios f ON f.id = h.funcionario_id "
      "WHERE h.ano = ? AND h.mes = ? ORDER BY h.id",
      {in.ano, in.mes});
  Json independentes = c.linhas(
      "SELECT id, nome, numero, nif, honorario, tipo_honorario FROM funcionarios "
      "WHERE ativo = 1 AND independente = 1 ORDER BY nome");
  const double pct = ler_numero_config(c, "rh.irt_independentes", kIrtIndependentesOmissao);
  // A setting such as inf or nan parses as a number, but JSON cannot carry it, so it is sent as
  // null.
  return {{"honorarios", std::move(honorarios)},
          {"independentes", std::move(independentes)},
          {"irt_pct", std::isfinite(pct) ? Json(pct) : Json(nullptr)}};
}

// The worker is read, the month's MENSAL fees counted and the fee inserted in
// one write transaction, so two calls at once never store two monthly fees.
Json rh_honorario_processar(EstadoApp& estado, const rpc::rh::HonorarioIn& in) {
  const Sessao sessao = exigir_permissao(estado, "rh.processamento");
  // A quantity of 0 passes here because a monthly fee may go without one; the other kinds refuse
  // it below.
  if (in.mes < 1 || in.mes > 12 || in.quantidade < 0) throw erro_msg("Indique o mês e a quantidade.");

  auto tx = db::iniciar_transacao(estado.pool);
  const auto f = tx.linha("SELECT independente, honorario, tipo_honorario, nome FROM funcionarios WHERE id = ?",
                          {in.funcionario_id});
  if (!f) throw Erro::nao_encontrado();
  if ((*f)["independente"] != 1)
    throw erro_msg("Os honorários só se processam para trabalhadores por conta própria.");
  const std::string tipo = (*f)["tipo_honorario"].get<std::string>();
  // A value in the call wins over the one on the record, even a 0, which is then refused rather
  // than replaced.
  const int64_t valor_base = in.valor_base.value_or((*f)["honorario"].get<int64_t>());
  if (valor_base < 1) throw erro_msg("Indique o valor do honorário na ficha do trabalhador ou no lançamento.");
  const bool mensal = tipo == "MENSAL";
  if (mensal) {
    // Only PROCESSADO fees count, so a cancelled month can be processed again. The other kinds may
    // repeat within a month.
    if (tx.inteiro("SELECT COUNT(*) FROM rh_honorarios WHERE funcionario_id = ? AND ano = ? AND mes = ? "
                   "AND tipo = 'MENSAL' AND estado = 'PROCESSADO'",
                   {in.funcionario_id, in.ano, in.mes})
            .value_or(0) > 0)
      throw erro_msg("O honorário mensal deste trabalhador já foi processado neste mês.");
  } else if (in.quantidade == 0) {
    throw erro_msg("Indique o número de dias ou de horas.");
  }

  const double irt_pct = ler_numero_config(tx, "rh.irt_independentes", kIrtIndependentesOmissao);
  // A monthly fee sent with 0 counts as one month and is stored as 1; a positive quantity is kept,
  // so 0.5 pays half.
  const double quantidade = mensal && in.quantidade == 0 ? 1 : in.quantidade;
  const int64_t iliquido = arredondar_centimos(double(valor_base) * quantidade);
  // With a base of 100000, a quantity of 3 and 6.5%, the gross is 300000, the tax 19500 and the
  // net 280500. The net comes from a subtraction, not a rounding of its own, so tax and net add up
  // to the gross exactly.
  const int64_t irt = arredondar_centimos(double(iliquido) * irt_pct / 100);
  const int64_t liquido = iliquido - irt;
  const int64_t id = tx.inserir(
      "INSERT INTO rh_honorarios (funcionario_id, data, ano, mes, tipo, valor_base, quantidade, iliquido, irt_pct, "
      "irt, liquido, descricao, utilizador_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {in.funcionario_id, hoje_iso(), in.ano, in.mes, tipo, valor_base, quantidade, iliquido, irt_pct, irt, liquido,
       texto_opcional(in.descricao), sessao.id});
  tx.commit();
  return {{"id", id}, {"iliquido", iliquido}, {"irt", irt}, {"liquido", liquido}};
}

Json rh_honorario_pagar(EstadoApp& estado, const rpc::rh::PagarIn& in) {
  const Sessao sessao = exigir_permissao(estado, "rh.processamento");
  // Gives an early refusal and the details for the payment. It holds no transaction, so it does
  // not settle by itself that the fee is still unpaid when pagar_registo_rh runs.
  const auto h = estado.pool.obter().linha(
      "SELECT h.estado, h.pago, h.liquido, h.mes, h.ano, f.nome FROM rh_honorarios h "
      "JOIN funcionarios f ON f.id = h.funcionario_id WHERE h.id = ?",
      {in.id});
  if (!h) throw Erro::nao_encontrado();
  if ((*h)["estado"] != "PROCESSADO" || (*h)["pago"] == 1) throw erro_msg(kHonorarioNaoPagavel);
  // The amount that goes out is the net; the withheld tax is not part of this payment.
  pagar_registo_rh(estado.pool,
                   {PagavelRh::Honorario, in.id, in.conta_id, (*h)["liquido"].get<int64_t>(),
                    "Honorários " + mes_ano_rh((*h)["mes"].get<int64_t>(), (*h)["ano"].get<int64_t>()) + " — " +
                        (*h)["nome"].get<std::string>(),
                    sessao.id},
                   kHonorarioNaoPagavel);
  return nullptr;
}

// The state is read and changed inside one write transaction by an update
// guarded by that state, so a fee being paid meanwhile is never cancelled too.
Json rh_honorario_anular(EstadoApp& estado, const rpc::rh::AnularIn& in) {
  exigir_permissao(estado, "rh.processamento");
  auto tx = db::iniciar_transacao(estado.pool);
  honorario_anulavel(tx, in.id);
  const std::string motivo(aparar_unicode(in.motivo));
  // The length is counted in bytes after trimming, so blanks do not help a short reason through.
  if (motivo.size() < 3) throw erro_msg("Indique o motivo da anulação.");
  // Any count other than 1 means the fee no longer matches the guard; the throw leaves before the
  // commit, so nothing is kept.
  if (tx.executar("UPDATE rh_honorarios SET estado = 'ANULADO', motivo_anulacao = ? "
                  "WHERE id = ? AND estado = 'PROCESSADO' AND pago = 0",
                  {motivo, in.id}) != 1)
    throw erro_msg("O honorário já está anulado.");
  tx.commit();
  return nullptr;
}

}  // namespace mercalo::servicos
