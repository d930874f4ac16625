/*
 * Chooses the side of an account and lists the documents still to be settled on one side, with a
 * summary for each entity. The overdue and entity filters act on the document list alone, while
 * the summary covers the whole side. Both queries get the same value of today, so they agree on
 * what is overdue.
 */
#include "core/relogio.h"
#include "db/pool.h"
#include "services/contas/contas.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

std::string resolver_grupo(const std::optional<std::string>& grupo, std::string_view tipo_entidade) {
  // The comparison is exact: "compras" in lower case is ignored and the entity's kind decides.
  if (grupo && (*grupo == "COMPRAS" || *grupo == "VENDAS")) return *grupo;
  return tipo_entidade == "F" ? "COMPRAS" : "VENDAS";
}

Json contas_pendentes(EstadoApp& estado, const rpc::contas::PendentesIn& in) {
  sessao_obrigatoria(estado);
  const std::string grupo = grupo_do_tipo(in.tipo);
  const std::string hoje = hoje_iso();
  auto db = estado.pool.obter();
  // A document without a due date falls due on its issue date. One due 3 days ago has dias_atraso
  // 3; one due today has 0 and is not yet overdue, because the comparison is strict; one due
  // tomorrow has -1.
  Json documentos = db.linhas(
      "SELECT d.id, d.numero_doc, d.tipo_codigo, t.descricao AS tipo_desc, d.data_emissao, d.data_vencimento, "
      "d.entidade_id, d.entidade_nome, d.entidade_nif, d.total, d.valor_pendente, d.doc_externo, d.total_liquido, "
      "d.total_iva, d.total_retencao, "
      "CAST(julianday(?1) - julianday(COALESCE(d.data_vencimento, d.data_emissao)) AS INTEGER) AS dias_atraso "
      "FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo "
      "WHERE d.estado = 'N' AND d.valor_pendente > 0 AND t.grupo = ?2 "
      "AND (?3 = 0 OR COALESCE(d.data_vencimento, d.data_emissao) < ?1) "
      "AND (?4 IS NULL OR d.entidade_id = ?4) "
      "ORDER BY COALESCE(d.data_vencimento, d.data_emissao), d.id",
      {hoje, grupo, in.vencidos.value_or(false), in.entidade_id});
  // Totals always cover the whole side.
  Json entidades = db.linhas(
      "SELECT d.entidade_id, d.entidade_nome, d.entidade_nif, COUNT(*) AS documentos, SUM(d.valor_pendente) AS total, "
      "SUM(CASE WHEN COALESCE(d.data_vencimento, d.data_emissao) < ?1 THEN d.valor_pendente ELSE 0 END) AS vencido "
      "FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo "
      "WHERE d.estado = 'N' AND d.valor_pendente > 0 AND t.grupo = ?2 "
      "GROUP BY d.entidade_id, d.entidade_nome, d.entidade_nif ORDER BY total DESC",
      {hoje, grupo});
  return {{"documentos", std::move(documentos)}, {"entidades", std::move(entidades)}};
}

}  // namespace mercalo::servicos
