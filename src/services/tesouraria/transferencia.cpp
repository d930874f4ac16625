/*
 * Moves money between two accounts by writing a pair of movements, a SAIDA and an ENTRADA, in one
 * transaction, so that neither stands without the other. Account names are read beforehand for the
 * default description. The answer carries the id of the outgoing row.
 */
#include <map>

#include "core/erro.h"
#include "core/relogio.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "services/tesouraria/tesouraria.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

Json tesouraria_transferencia(EstadoApp& estado, const rpc::tesouraria::TransferenciaIn& in) {
  const Sessao sessao = exigir_permissao(estado, "tesouraria.fluxo");
  if (in.de_conta == in.para_conta || in.valor <= 0)
    throw erro_msg("Escolha contas diferentes e um valor positivo.");

  std::map<int64_t, std::string> nomes;
  {
    // This block ends the use of the connection before the transaction asks the pool for its own.
    auto db = estado.pool.obter();
    auto q = db.consultar("SELECT id, descricao FROM contas WHERE id IN (?, ?)", {in.de_conta, in.para_conta});
    while (q.passo()) nomes[q.inteiro(0)] = q.texto(1);
  }
  // A description sent is kept as written; an unknown account has no name.
  const std::string descricao = in.descricao && !aparar_unicode(*in.descricao).empty()
                                    ? *in.descricao
                                    : "Transferência " + nomes[in.de_conta] + " → " + nomes[in.para_conta];
  // Date and time are read once, so both rows carry the same moment.
  const std::string data = hoje_iso();
  const std::string data_hora = agora_iso();

  auto tx = db::iniciar_transacao(estado.pool);
  const int64_t saida = tx.inserir(
      "INSERT INTO movimentos_tesouraria (data, data_hora, conta_id, tipo, valor, descricao, utilizador_id) "
      "VALUES (?, ?, ?, 'SAIDA', ?, ?, ?)",
      {data, data_hora, in.de_conta, in.valor, descricao, sessao.id});
  tx.executar(
      "INSERT INTO movimentos_tesouraria (data, data_hora, conta_id, tipo, valor, descricao, transferencia, "
      "utilizador_id) VALUES (?, ?, ?, 'ENTRADA', ?, ?, ?, ?)",
      {data, data_hora, in.para_conta, in.valor, descricao, saida, sessao.id});
  // The outgoing row can only point to itself once its id exists. If saida is 40, both rows end
  // with transferencia 40, which is how the pair is found.
  tx.executar("UPDATE movimentos_tesouraria SET transferencia = ? WHERE id = ?", {saida, saida});
  tx.commit();
  return {{"id", saida}};
}

}  // namespace mercalo::servicos
