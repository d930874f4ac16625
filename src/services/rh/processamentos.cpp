#include <unordered_map>

#include "core/erro.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "services/rh/pagamento.h"
#include "services/rh/rh.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

struct MesDoProcessamento {
  int64_t ano = 0;
  int64_t mes = 0;
};

// The month of a run that may be cancelled, or the sentence that refuses it.
MesDoProcessamento processamento_anulavel(db::Executor& c, int64_t id) {
  const auto p = c.linha("SELECT ano, mes, estado, pago FROM rh_processamentos WHERE id = ?", {id});
  if (!p) throw Erro::nao_encontrado();
  if ((*p)["estado"] != "PROCESSADO") throw erro_msg("O processamento já está anulado.");
  if ((*p)["pago"] == 1)
    throw erro_msg("Os salários deste mês já foram pagos. Anule primeiro o movimento de pagamento na tesouraria.");
  return {(*p)["ano"].get<int64_t>(), (*p)["mes"].get<int64_t>()};
}

constexpr const char* kProcessamentoNaoPagavel = "Este processamento não pode ser pago (anulado ou já pago).";

}  // namespace

Json rh_processamentos(EstadoApp& estado) {
  exigir_permissao(estado, "rh.processamento");
  return estado.pool.obter().linhas(
      "SELECT p.*, u.nome AS utilizador, "
      "(SELECT COUNT(*) FROM rh_recibos r WHERE r.processamento_id = p.id) AS recibos, "
      "(SELECT COALESCE(SUM(r.irt), 0) FROM rh_recibos r WHERE r.processamento_id = p.id) AS total_irt, "
      "(SELECT COALESCE(SUM(r.inss_trabalhador + r.inss_empregador), 0) FROM rh_recibos r "
      "WHERE r.processamento_id = p.id) AS total_inss "
      "FROM rh_processamentos p JOIN utilizadores u ON u.id = p.utilizador_id "
      "ORDER BY p.ano DESC, p.mes DESC, p.id DESC");
}

// The run, its payslips and their lines are read in one snapshot; the lines
// of all payslips come from one query and are grouped here.
Json rh_recibos(EstadoApp& estado, const rpc::rh::IdIn& in) {
  exigir_permissao(estado, "rh.processamento");
  auto leitura = db::iniciar_leitura(estado.pool);
  auto processamento = leitura.linha("SELECT * FROM rh_processamentos WHERE id = ?", {in.id});
  if (!processamento) throw Erro::nao_encontrado();
  Json recibos = leitura.linhas("SELECT * FROM rh_recibos WHERE processamento_id = ? ORDER BY nome", {in.id});
  const Json linhas = leitura.linhas(
      "SELECT l.* FROM rh_recibo_linhas l JOIN rh_recibos r ON r.id = l.recibo_id "
      "WHERE r.processamento_id = ? ORDER BY l.recibo_id, l.id",
      {in.id});
  std::unordered_map<int64_t, Json> por_recibo;
  for (const auto& l : linhas) {
    auto [it, novo] = por_recibo.try_emplace(l["recibo_id"].get<int64_t>(), Json::array());
    it->second.push_back(l);
  }
  for (auto& r : recibos) {
    auto it = por_recibo.find(r["id"].get<int64_t>());
    r["linhas"] = it == por_recibo.end() ? Json::array() : std::move(it->second);
  }
  return {{"processamento", std::move(*processamento)}, {"recibos", std::move(recibos)}};
}

// The state is read and changed inside the write transaction, by an update
// guarded by that state: a run that another workstation paid or cancelled
// first is refused with the sentence of its new state, and the month's changes
// and the audit row are written only after the one row changed.
Json rh_anular(EstadoApp& estado, const rpc::rh::AnularIn& in) {
  const Sessao sessao = exigir_permissao(estado, "rh.processamento");
  const std::string motivo(aparar_unicode(in.motivo));
  if (motivo.size() < 3) throw erro_msg("Indique o motivo.");

  auto tx = db::iniciar_transacao(estado.pool);
  const MesDoProcessamento m = processamento_anulavel(tx, in.id);
  if (tx.executar("UPDATE rh_processamentos SET estado = 'ANULADO', motivo_anulacao = ? "
                  "WHERE id = ? AND estado = 'PROCESSADO' AND pago = 0",
                  {motivo, in.id}) != 1)
    throw erro_msg("O processamento já está anulado.");
  tx.executar("UPDATE rh_alteracoes SET processado = 0 WHERE ano = ? AND mes = ?", {m.ano, m.mes});
  tx.executar("INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (?, 'RH_ANULAR', ?)",
              {sessao.id, mes_ano_rh(m.mes, m.ano) + ": " + motivo});
  tx.commit();
  return nullptr;
}

Json rh_pagar(EstadoApp& estado, const rpc::rh::PagarIn& in) {
  const Sessao sessao = exigir_permissao(estado, "rh.processamento");
  const auto p = estado.pool.obter().linha(
      "SELECT ano, mes, estado, pago, total_liquido FROM rh_processamentos WHERE id = ?", {in.id});
  if (!p) throw Erro::nao_encontrado();
  if ((*p)["estado"] != "PROCESSADO" || (*p)["pago"] == 1) throw erro_msg(kProcessamentoNaoPagavel);
  pagar_registo_rh(estado.pool,
                   {PagavelRh::Processamento, in.id, in.conta_id, (*p)["total_liquido"].get<int64_t>(),
                    "Salários " + mes_ano_rh((*p)["mes"].get<int64_t>(), (*p)["ano"].get<int64_t>()), sessao.id},
                   kProcessamentoNaoPagavel);
  return nullptr;
}

}  // namespace mercalo::servicos
