/*
 * Decides whether the session's own permissions and discount limit cover an issue, and turns to a
 * supervisor's PIN when they do not. The PIN lookup stands apart so that the credit limit check in
 * cobranca.cpp can use it with its own permission.
 */
#include "services/documentos/emissao/autorizacao.h"

#include <cstdio>

#include "acesso/pin.h"
#include "core/erro.h"
#include "core/texto.h"
#include "state/permissoes.h"

namespace mercalo::emissao {

int64_t supervisor_por_pin(const EstadoApp& estado, const std::string& pin, const std::vector<std::string>& permissoes,
                           double desconto) {
  auto quem = acesso::autorizar_por_pin(estado, pin, permissoes, desconto);
  if (!quem) throw erro_msg("PIN de autorização inválido.");
  return quem->id;
}

void autorizar_alteracoes(const EstadoApp& estado, Emissao& e, const Alteracoes& a) {
  if (!a.exige_autorizacao || (!a.preco_alterado && !a.desconto_dado)) return;
  std::vector<std::string> precisas;
  if (a.preco_alterado) precisas.push_back("pos.alterar_preco");
  if (a.desconto_dado) precisas.push_back("pos.desconto");
  const double maior = a.desconto_dado ? a.maior_desconto : 0;

  Sessao s = sessao_obrigatoria(estado);
  bool tem_todas = true;
  for (const auto& p : precisas) tem_todas = tem_todas && tem_permissao(s.permissoes, p);
  // A limit of 0 means no limit. The small margin absorbs floating-point noise: with a limit of
  // 10, a discount of 10 passes and 10.01 needs a PIN.
  const bool acima_do_limite = a.desconto_dado && s.limite_desconto > 0 && maior > s.limite_desconto + 1e-9;
  if (tem_todas && !acima_do_limite) return;

  // The supervisor must hold every permission the changes need, including those the session
  // already has, and be allowed the largest discount.
  if (auto pin = texto_opcional(e.pedido.autorizacao_pin)) {
    e.autorizado_por = supervisor_por_pin(estado, *pin, precisas, maior);
    return;
  }
  if (!tem_todas) throw erro_msg("Alteração de preço ou desconto: é necessária a autorização de um supervisor (PIN).");
  char pct[64];
  std::snprintf(pct, sizeof pct, "%.2f", maior);
  throw erro_msg(std::string("O desconto (") + pct +
                 "%) excede o seu limite. É necessária a autorização de um supervisor (PIN).");
}

}  // namespace mercalo::emissao
