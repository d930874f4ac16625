/*
 * Checks the report permission and that both dates parse, then passes them as text to
 * calcular_comissoes, which the payroll posting also uses.
 */
#include "core/erro.h"
#include "core/texto.h"
#include "services/comissoes/comissoes.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

Json comissoes_relatorio(EstadoApp& estado, const rpc::tesouraria::PeriodoIn& in) {
  exigir_permissao(estado, "relatorios.ver");
  if (!ler_data_iso(in.de) || !ler_data_iso(in.ate)) throw erro_msg("Período inválido.");
  return calcular_comissoes(estado.pool, in.de, in.ate);
}

}  // namespace mercalo::servicos
