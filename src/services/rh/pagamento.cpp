/*
 * Settles a payroll run or a fee, and formats the month text that payment descriptions and audit
 * rows carry. Both kinds share one path: `registo` picks the table to update and the prefix of the
 * document number.
 */
#include "services/rh/pagamento.h"

#include <cstdio>

#include "core/erro.h"
#include "core/relogio.h"

namespace mercalo::servicos {

void pagar_registo_rh(const db::Pool& pool, const PagamentoRh& p, const char* recusa) {
  const bool processamento = p.registo == PagavelRh::Processamento;
  auto tx = db::iniciar_transacao(pool);
  const int64_t mudadas = tx.executar(
      processamento ? "UPDATE rh_processamentos SET pago = 1 WHERE id = ? AND estado = 'PROCESSADO' AND pago = 0"
                    : "UPDATE rh_honorarios SET pago = 1 WHERE id = ? AND estado = 'PROCESSADO' AND pago = 0",
      {p.id});
  // An unknown id also changes no row, so it ends here with the same `recusa`.
  if (mudadas != 1) throw erro_msg(recusa);
  tx.executar(
      "INSERT INTO movimentos_tesouraria (data, data_hora, conta_id, tipo, valor, descricao, centro_custo_id, "
      "documento, utilizador_id) VALUES (?, ?, ?, 'SAIDA', ?, ?, "
      "(SELECT id FROM centros_custo WHERE descricao = 'Salários' ORDER BY id LIMIT 1), ?, ?)",
      {hoje_iso(), agora_iso(), p.conta_id, p.valor, p.descricao,
       (processamento ? "RH-" : "HON-") + std::to_string(p.id), p.utilizador_id});
  tx.commit();
}

std::string mes_ano_rh(int64_t mes, int64_t ano) {
  char texto[48];
  // Two int64 values take at most 20 characters each; with the slash and the terminator that is 42
  // of the 48 bytes.
  std::snprintf(texto, sizeof texto, "%02lld/%lld", static_cast<long long>(mes), static_cast<long long>(ano));
  return texto;
}

}  // namespace mercalo::servicos
