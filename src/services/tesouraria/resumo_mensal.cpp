/*
 * Sums the money in and out of each month of one year. Year and month are cut from the text of
 * data by position, which relies on dates written as YYYY-MM-DD.
 */
#include "db/pool.h"
#include "services/tesouraria/tesouraria.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

Json tesouraria_resumo_mensal(EstadoApp& estado, const rpc::tesouraria::AnoIn& in) {
  exigir_permissao(estado, "tesouraria.fluxo");
  // Months without live flows are absent.
  return estado.pool.obter().linhas(
      "SELECT substr(data, 6, 2) AS mes, COALESCE(soma_saturada(CASE WHEN tipo = 'ENTRADA' THEN valor END), 0) AS entradas, "
      "COALESCE(soma_saturada(CASE WHEN tipo = 'SAIDA' THEN valor END), 0) AS saidas "
      "FROM vw_fluxo WHERE anulado = 0 AND substr(data, 1, 4) = ? GROUP BY mes ORDER BY mes",
      {in.ano});
}

}  // namespace mercalo::servicos
