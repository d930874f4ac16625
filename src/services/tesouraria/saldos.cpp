/*
 * Lists the accounts with their balance: the opening balance plus money in, less money out. The
 * left join keeps accounts without flows, whose missing sum counts as 0. Only a session is
 * required.
 */
#include "db/pool.h"
#include "services/tesouraria/tesouraria.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

Json tesouraria_contas(EstadoApp& estado) {
  sessao_obrigatoria(estado);
  // Every live flow of every date counts in the balance.
  return db::linhas_json(estado.pool,
                         "SELECT c.*, c.saldo_inicial + COALESCE(s.saldo, 0) AS saldo FROM contas c "
                         "LEFT JOIN (SELECT conta_id, soma_saturada(CASE WHEN tipo = 'ENTRADA' THEN valor ELSE -valor END) AS saldo "
                         "FROM vw_fluxo WHERE anulado = 0 GROUP BY conta_id) s ON s.conta_id = c.id ORDER BY c.id");
}

}  // namespace mercalo::servicos
