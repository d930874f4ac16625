/*
 * Works out how a document is paid and leaves the result in the Emissao. The payment lines are
 * validated first, since credits, change and points are all computed from them; the credit limit
 * comes last. The type, the entity and the amount due must already be set, because every stage
 * depends on them.
 */
#include "services/documentos/emissao/cobranca.h"

#include <algorithm>
#include <vector>

#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/texto.h"
#include "services/catalogo/fidelizacao_pontos.h"
#include "services/documentos/emissao/autorizacao.h"
#include "state/permissoes.h"

namespace mercalo::emissao {

namespace {

std::vector<PagamentoPedido> pedidos_de_pagamento(const Emissao& e) {
  std::vector<PagamentoPedido> r;
  for (const auto& p : e.pedido.pagamentos) r.push_back({p.modo, p.valor, p.moeda, p.valor_moeda});
  return r;
}

// Spreads the compensated amount over the entity's open credits, oldest first. The filter on the
// type's group keeps a supplier's credit from paying a sale, and the reverse.
void usar_creditos(db::Executor& tx, Emissao& e, int64_t compensacao) {
  const bool venda_a_pronto = e.tipo.pago_no_acto && e.tipo.grupo == "VENDAS" && e.tipo.classe == "VENDA";
  if (!e.e_recibo() && !venda_a_pronto)
    throw erro_msg("A compensação de saldo só se usa em recibos, pagamentos a fornecedor e facturas/recibo.");
  if (!e.entidade_identificada())
    throw erro_msg("Identifique o cliente para pagar com o crédito dele (adiantamentos e notas de crédito).");
  std::vector<UsoCredito> abertos;
  int64_t disponivel = 0;
  auto st = tx.consultar(
      "SELECT d.id, d.credito_disponivel FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo "
      "WHERE d.entidade_id = ? AND d.estado = 'N' AND d.credito_disponivel > 0 AND t.grupo = ? "
      "ORDER BY d.data_emissao, d.id",
      {*e.entidade.id, e.tipo.grupo});
  while (st.passo()) {
    abertos.push_back({st.inteiro(0), st.inteiro(1)});
    disponivel += abertos.back().valor;
  }
  if (disponivel < compensacao)
    throw erro_msg("Crédito disponível insuficiente para compensar: " + formatar_centimos(disponivel) + ".");
  // For 5000 against credits of 3000 and 4000, the first gives 3000 and the second 2000. The check
  // above guarantees that the remainder reaches 0.
  int64_t resta = compensacao;
  for (const auto& c : abertos) {
    if (resta <= 0) break;
    const int64_t parte = std::min(resta, c.valor);
    e.creditos.push_back({c.credito_id, parte});
    resta -= parte;
  }
}

void verificar_limite_credito(db::Executor& tx, const EstadoApp& estado, Emissao& e) {
  if (e.tipo.conta_corrente != 1 || e.tipo.grupo != "VENDAS" || e.manual() || !e.entidade_identificada()) return;
  // Only what the entity owes as a customer counts: its supplier documents
  // are the other side of the account.
  auto st = tx.consultar(
      "SELECT e.limite_credito, COALESCE((SELECT SUM(d.valor_pendente) - SUM(d.credito_disponivel) FROM documentos d "
      "JOIN tipos_documento t ON t.codigo = d.tipo_codigo WHERE d.entidade_id = e.id AND d.estado = 'N' "
      "AND t.grupo = 'VENDAS'), 0) FROM entidades e WHERE e.id = ?",
      {*e.entidade.id});
  if (!st.passo()) return;
  const int64_t limite = st.inteiro(0), saldo = st.inteiro(1);
  // A limit below 1 means none is set. Reaching the limit exactly is allowed: with a limit of
  // 100000 and a balance of 80000, a document of 20000 passes and one of 20001 needs the
  // permission or a PIN.
  if (limite < 1 || limite >= saldo + e.valor_devido) return;
  if (tem_permissao(sessao_obrigatoria(estado)->permissoes, "vendas.limite_credito")) return;
  std::string frase = "Limite de crédito excedido: saldo " + formatar_centimos(saldo) + " + documento " +
                      formatar_centimos(e.valor_devido) + " > limite " + formatar_centimos(limite) + ".";
  auto pin = texto_opcional(e.pedido.autorizacao_pin);
  if (!pin) throw erro_msg(frase + " É necessária a autorização de um supervisor (PIN).");
  int64_t quem = supervisor_por_pin(estado, *pin, {"vendas.limite_credito"}, 0);
  // A supervisor already recorded for a price change or discount stays on the document; this one
  // is kept only when there was none.
  if (!e.autorizado_por) e.autorizado_por = quem;
}

}  // namespace

void cobrar(db::Executor& tx, const EstadoApp& estado, Emissao& e) {
  e.pagamentos = validar_moeda_estrangeira(tx, pedidos_de_pagamento(e), e.tipo.pago_no_acto);
  if (const int64_t compensacao = valor_compensado(e.pagamentos.linhas); compensacao >= 1)
    usar_creditos(tx, e, compensacao);
  e.valor_entregue = 0;
  for (const auto& l : e.pagamentos.linhas)
    e.valor_entregue = somar_centimos(e.valor_entregue, l.valor, "Total dos pagamentos inválido.");
  if (e.tipo.pago_no_acto) {
    if (e.valor_entregue < e.valor_devido)
      throw erro_msg("Valor pago insuficiente. Falta " + formatar_centimos(e.valor_devido - e.valor_entregue) + ".");
    e.troco = e.valor_entregue - e.valor_devido;
    // An exact payment leaves a change of 0 and skips this check.
    if (e.troco >= 1) validar_troco(e.pagamentos, e.troco);
  } else {
    // Documents not paid on the spot keep no payment lines, so the points' value below is computed
    // over an empty list.
    e.pagamentos = {};
    e.troco = 0;
  }

  const auto cfg = servicos::ler_config_fidelizacao(tx);
  e.pontos_valor = servicos::valor_pago_com_pontos(e.pagamentos.linhas);
  const bool usa_pontos = e.entidade_identificada() && e.tipo.grupo == "VENDAS";
  if (e.pontos_valor >= 1) {
    if (!usa_pontos) throw erro_msg("O pagamento com pontos exige um cliente identificado (vendas e recibos).");
    servicos::verificar_pagamento_pontos(tx, cfg, *e.entidade.id, e.pontos_valor);
  }

  // Types that run on the current account start out owing the full amount due; the others owe
  // nothing.
  e.valor_pendente = e.tipo.conta_corrente == 1 ? e.valor_devido : 0;
  verificar_limite_credito(tx, estado, e);
}

}  // namespace mercalo::emissao
