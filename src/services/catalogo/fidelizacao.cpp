/*
 * Keeps customers' loyalty points as a list of movements, and the settings that give points their
 * value. A manual adjustment adds a movement instead of overwriting a total, and balances are
 * obtained from saldo_pontos or by summing the movements. Settings are checked before being stored
 * as one JSON value, and the balance query reads them back to tell what the points are worth and
 * whether they can pay.
 */
#include "services/catalogo/fidelizacao.h"

#include <algorithm>

#include "auditoria/registo.h"
#include "core/contagem.h"
#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/config.h"
#include "db/pool.h"
#include "rpc/tabela.h"
#include "services/catalogo/fidelizacao_pontos.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// 100 000 000 Kz: the most a point may be worth or cost.
constexpr int64_t kMaximoPorPonto = 10'000'000'000;

}  // namespace

// The customer check, the movement, its audit line and the new balance share one transaction, so
// an adjustment is not kept without its audit record.
Json fidelizacao_ajustar(EstadoApp& estado, const rpc::fidelizacao::AjusteIn& in) {
  const Sessao sessao = exigir_permissao(estado, "sistema.configuracoes");
  if (in.pontos == 0) throw erro_msg("Indique os pontos a somar (positivos) ou a retirar (negativos).");
  const std::string motivo(aparar_unicode(in.motivo));
  if (motivo.size() < 3) throw erro_msg("Indique o motivo do ajuste.");
  // Entity 1 is the anonymous final consumer; fidelizacao_saldo excludes it from paying too.
  if (in.entidade_id == 1) throw erro_msg("O consumidor final não acumula pontos.");

  auto tx = db::iniciar_transacao(estado.pool);
  auto nome = tx.texto("SELECT nome FROM entidades WHERE id = ? AND tipo IN ('C', 'A')", {in.entidade_id});
  if (!nome) throw erro_msg("Cliente não encontrado.");
  // An adjustment belongs to no document and carries a value of 0, so it moves the balance without
  // counting as a purchase.
  inserir_movimento_pontos(tx, {in.entidade_id, std::nullopt, agora_iso(), "AJUSTE", in.pontos, 0, motivo, sessao.id});
  const std::string sinal = in.pontos > 0 ? "+" : "";
  // The record the reconciliation of balances counts the adjustment by.
  auto linha = auditoria::linha_do_chamador(
      estado, "PONTOS", *nome + ": " + sinal + contagem(in.pontos, "ponto", "pontos") + " (" + motivo + ")");
  linha.depois = Json{{"pontos", Json::array({movimento_registado(in.entidade_id, "AJUSTE", in.pontos, 0)})}};
  auditoria::gravar_auditoria_tx(tx, linha);
  // Read inside the transaction, after the insert, so the returned balance already includes the
  // adjustment.
  const int64_t saldo = saldo_pontos(tx, in.entidade_id);
  tx.commit();
  return {{"saldo", saldo}};
}

Json fidelizacao_movimentos(EstadoApp& estado, const rpc::fidelizacao::EntidadeIn& in) {
  exigir_permissao(estado, "relatorios.ver");
  // The left joins keep movements that have no document, as adjustments do. The id breaks ties
  // between equal times, and only the newest 1000 are returned.
  return estado.pool.obter().linhas(
      "SELECT m.*, d.numero_doc, u.nome AS utilizador FROM fidelizacao_movimentos m "
      "LEFT JOIN documentos d ON d.id = m.documento_id LEFT JOIN utilizadores u ON u.id = m.utilizador_id "
      "WHERE m.entidade_id = ? ORDER BY m.data_hora DESC, m.id DESC LIMIT 1000",
      {in.entidade_id});
}

Json fidelizacao_clientes(EstadoApp& estado, const rpc::fidelizacao::ClientesIn& in) {
  exigir_permissao(estado, "relatorios.ver");
  const std::string padrao = "%" + std::string(aparar_unicode(in.q.value_or(""))) + "%";
  // The inner join leaves out customers without movements. The balance sums all types while the
  // other totals pick one: a gain of 100, a redemption stored as -30 and an adjustment of 5 give
  // saldo 75, ganhos 100 and gastos 30. COALESCE turns the NULL of a customer without such
  // movements into 0.
  return estado.pool.obter().linhas(
      "SELECT e.id, e.nome, e.nif, e.telefone, SUM(m.pontos) AS saldo, "
      "COALESCE(SUM(CASE WHEN m.tipo = 'GANHO' THEN m.pontos END), 0) AS ganhos, "
      "COALESCE(-SUM(CASE WHEN m.tipo = 'RESGATE' THEN m.pontos END), 0) AS gastos, "
      "COALESCE(SUM(CASE WHEN m.tipo = 'GANHO' THEN m.valor END), 0) AS compras, MAX(m.data_hora) AS ultimo "
      "FROM fidelizacao_movimentos m JOIN entidades e ON e.id = m.entidade_id "
      "WHERE e.nome LIKE ?1 OR e.nif LIKE ?1 GROUP BY e.id ORDER BY saldo DESC, e.nome LIMIT 500",
      {padrao});
}

Json fidelizacao_saldo(EstadoApp& estado, const rpc::fidelizacao::EntidadeIn& in) {
  sessao_obrigatoria(estado);
  auto c = estado.pool.obter();
  const CfgFidelizacao cfg = ler_config_fidelizacao(c);
  const int64_t saldo = saldo_pontos(c, in.entidade_id);
  // The minimum is raised to at least 1, so a zero balance cannot pay even when the settings read
  // hold a lower minimum.
  const bool pode = cfg.ativa && in.entidade_id != 1 && saldo >= std::max<int64_t>(cfg.minimo_resgate, 1);
  // A negative balance is shown as it is but is worth 0, and the product saturates instead of
  // overflowing: 120 points at 500 cêntimos are worth 60000.
  return {{"pontos", saldo},
          {"valor", produto_saturado(std::max<int64_t>(saldo, 0), std::max<int64_t>(cfg.valor_ponto, 0))},
          {"pode_pagar", pode}};
}

Json fidelizacao_config_guardar(EstadoApp& estado, const rpc::fidelizacao::Cfg& in) {
  exigir_permissao(estado, "sistema.configuracoes");
  if (in.compra_por_ponto <= 0 || in.valor_ponto <= 0)
    throw erro_msg("Indique quanto se compra por ponto e quanto vale cada ponto.");
  // Both amounts are in cêntimos, and the limit itself is still accepted.
  if (in.compra_por_ponto > kMaximoPorPonto || in.valor_ponto > kMaximoPorPonto)
    throw erro_msg("O valor do ponto e a compra por ponto não podem passar de 100 000 000 Kz.");
  if (in.minimo_resgate <= 0) throw erro_msg("O saldo mínimo para pagar com pontos é de pelo menos 1 ponto.");
  db::gravar_config(estado.pool, "fidelizacao", json_compacto(config_fidelizacao_json(in)));
  return nullptr;
}

// Needs only a session, whereas saving needs the settings permission. It answers through the same
// JSON writer that produces the stored value.
Json fidelizacao_config(EstadoApp& estado) {
  sessao_obrigatoria(estado);
  auto c = estado.pool.obter();
  return config_fidelizacao_json(ler_config_fidelizacao(c));
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_fidelizacao(Tabela& t) {
  t.adicionar("fidelizacao.ajustar", com_registo(&servicos::fidelizacao_ajustar));
  t.adicionar("fidelizacao.movimentos", com_registo(&servicos::fidelizacao_movimentos));
  t.adicionar("fidelizacao.clientes", com_registo(&servicos::fidelizacao_clientes));
  t.adicionar("fidelizacao.saldo", com_registo(&servicos::fidelizacao_saldo));
  t.adicionar("fidelizacao.configGuardar", com_registo(&servicos::fidelizacao_config_guardar));
  // Registered with sem_parametros because this method takes no input record.
  t.adicionar("fidelizacao.config", sem_parametros(&servicos::fidelizacao_config));
}

}  // namespace mercalo::rpc
