/*
 * Reports the flows of a period twice over: totals per rubric and type, largest first, and money
 * in and out per account. Both queries leave out cancelled flows.
 */
#include "db/pool.h"
#include "services/tesouraria/tesouraria.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

Json tesouraria_por_centro(EstadoApp& estado, const rpc::tesouraria::PeriodoIn& in) {
  exigir_permissao(estado, "tesouraria.fluxo");
  auto db = estado.pool.obter();
  // Document payments are left out of the rubrics.
  Json centros = db.linhas(
      "SELECT COALESCE(rubrica, '(sem centro de custo)') AS rubrica, tipo, soma_saturada(valor) AS total, COUNT(*) AS movimentos "
      "FROM vw_fluxo WHERE anulado = 0 AND origem <> 'DOCUMENTO' AND data BETWEEN ?1 AND ?2 "
      "GROUP BY rubrica, tipo ORDER BY total DESC",
      {in.de, in.ate});
  // The date and anulado tests sit in the ON clause. In a WHERE they would drop the accounts with
  // no flow in the period, which are listed here with 0 and 0.
  Json contas = db.linhas(
      "SELECT c.descricao AS conta, COALESCE(soma_saturada(CASE WHEN f.tipo = 'ENTRADA' THEN f.valor END), 0) AS entradas, "
      "COALESCE(soma_saturada(CASE WHEN f.tipo = 'SAIDA' THEN f.valor END), 0) AS saidas "
      "FROM contas c LEFT JOIN vw_fluxo f ON f.conta_id = c.id AND f.anulado = 0 AND f.data BETWEEN ?1 AND ?2 "
      "GROUP BY c.id ORDER BY c.id",
      {in.de, in.ate});
  return {{"centros", std::move(centros)}, {"contas", std::move(contas)}};
}

}  // namespace mercalo::servicos
