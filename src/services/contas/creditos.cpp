/*
 * Lists one entity's documents that still hold unused credit, on one side of its account, for a
 * caller with a session. Only state 'N' with a credit above 0 counts, so a credit that
 * contas_devolver has paid out in full drops out.
 */
#include "db/pool.h"
#include "services/contas/contas.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

Json contas_creditos(EstadoApp& estado, const rpc::contas::EntidadeIn& in) {
  sessao_obrigatoria(estado);
  // Oldest credit first: the order in which credits are consumed.
  return estado.pool.obter().linhas(
      "SELECT d.id, d.numero_doc, d.tipo_codigo, t.descricao AS tipo_desc, d.data_emissao, d.total, "
      "d.credito_disponivel FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo "
      "WHERE d.entidade_id = ? AND d.estado = 'N' AND d.credito_disponivel > 0 AND t.grupo = ? "
      "ORDER BY d.data_emissao, d.id",
      {in.entidade_id, resolver_grupo(in.grupo, "")});
}

}  // namespace mercalo::servicos
