/*
 * Builds the account statement of one entity on one side: its movements in order with a running
 * balance, and the totals still open. One query joins documents, credit uses, refunds and
 * regularisations into rows of the same shape, and a loop then adds the balance to each. A second
 * query sums what is pending and what credit is left. The date limits narrow the movements and
 * therefore the balance, but not these two totals.
 */
#include "core/erro.h"
#include "db/pool.h"
#include "services/contas/contas.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

// Order within a day rests on comparing `ordem` as text. The 'z' added to a receipt's time puts
// the credit it used just after the receipt itself. A refund has a day and no time, and since 'z'
// sorts after the 'T' of a full time stamp, it follows the day's timed rows.
Json contas_extrato(EstadoApp& estado, const rpc::contas::ExtratoIn& in) {
  sessao_obrigatoria(estado);
  auto db = estado.pool.obter();
  auto entidade = db.linha("SELECT id, nome, nif, tipo FROM entidades WHERE id = ?", {in.entidade_id});
  if (!entidade) throw Erro::db("Query returned no rows");
  // An entity without a textual kind is treated as one that is not "F", so its side is VENDAS
  // unless the request names another.
  const std::string tipo = (*entidade)["tipo"].is_string() ? (*entidade)["tipo"].get<std::string>() : "";
  const std::string grupo = resolver_grupo(in.grupo, tipo);
  // An empty limit is bound as NULL, which switches its condition off; limits that are given are
  // inclusive.
  const std::optional<std::string> de = in.de && !in.de->empty() ? in.de : std::nullopt;
  const std::optional<std::string> ate = in.ate && !in.ate->empty() ? in.ate : std::nullopt;

  // Documents, credits consumed by receipts, refunds and regularisations,
  // each row with the same columns; within a day `ordem` places them.
  Json movimentos = db.linhas(
      "SELECT * FROM ("
      "SELECT d.id, d.data_emissao, d.data_hora AS ordem, d.numero_doc, t.descricao AS tipo_desc, d.doc_externo, "
      "d.estado, CASE WHEN t.conta_corrente = 1 THEN d.total - d.total_retencao ELSE 0 END AS debito, "
      "CASE WHEN t.conta_corrente = -1 THEN d.total ELSE 0 END AS credito, d.valor_pendente, d.credito_disponivel, "
      "'DOCUMENTO' AS origem "
      "FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo "
      "WHERE d.entidade_id = ?1 AND t.conta_corrente <> 0 AND d.estado <> 'A' AND t.grupo = ?4 "
      "UNION ALL "
      "SELECT r.id, r.data_emissao, r.data_hora || 'z', r.numero_doc, "
      "'Compensação de crédito (' || c.numero_doc || ')', NULL, r.estado, u.valor, 0, 0, 0, 'COMPENSACAO' "
      "FROM credito_utilizacoes u JOIN documentos r ON r.id = u.documento_id JOIN documentos c ON c.id = u.credito_id "
      "JOIN tipos_documento t ON t.codigo = c.tipo_codigo "
      "WHERE c.entidade_id = ?1 AND r.estado <> 'A' AND t.grupo = ?4 "
      "UNION ALL "
      "SELECT c.id, v.data, v.data || 'z', c.numero_doc, 'Devolução de dinheiro', NULL, c.estado, v.valor, 0, 0, 0, "
      "'DEVOLUCAO' "
      "FROM credito_devolucoes v JOIN documentos c ON c.id = v.credito_id "
      "JOIN tipos_documento t ON t.codigo = c.tipo_codigo "
      "LEFT JOIN movimentos_tesouraria m ON m.id = v.movimento_id "
      "WHERE c.entidade_id = ?1 AND t.grupo = ?4 AND (v.movimento_id IS NULL OR m.anulado = 0) "
      "UNION ALL "
      "SELECT g.id, g.data, g.data_hora, 'REG ' || g.id, 'Regularização: ' || g.justificacao, NULL, 'N', "
      "CASE WHEN g.tipo = 'DEBITO' THEN g.valor ELSE 0 END, CASE WHEN g.tipo = 'CREDITO' THEN g.valor ELSE 0 END, "
      "0, 0, 'REGULARIZACAO' "
      "FROM cc_regularizacoes g WHERE g.entidade_id = ?1 AND g.grupo = ?4 AND g.anulado = 0"
      ") x WHERE (?2 IS NULL OR x.data_emissao >= ?2) AND (?3 IS NULL OR x.data_emissao <= ?3) "
      "ORDER BY x.data_emissao, x.ordem",
      {in.entidade_id, de, ate, grupo});

  // The balance starts at the first row returned.
  int64_t saldo = 0;
  for (auto& m : movimentos) {
    // A document of 10000 with 650 withheld enters as a debit of 9350; a credit of 2000 after it
    // brings the balance to 7350.
    saldo += m["debito"].get<int64_t>() - m["credito"].get<int64_t>();
    m["saldo"] = saldo;
  }
  // Only documents in state 'N' count here, whatever their date; COALESCE turns the NULL sum of no
  // documents into 0.
  auto q = db.consultar(
      "SELECT COALESCE(SUM(d.valor_pendente), 0), COALESCE(SUM(d.credito_disponivel), 0) "
      "FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo "
      "WHERE d.entidade_id = ? AND d.estado = 'N' AND t.grupo = ?",
      {in.entidade_id, grupo});
  // An aggregate without GROUP BY gives exactly one row, so a single step is enough before the
  // columns are read.
  q.passo();
  return {{"entidade", *entidade},         {"grupo", grupo},           {"movimentos", std::move(movimentos)},
          {"saldo", saldo},                {"pendente", q.inteiro(0)}, {"credito", q.inteiro(1)}};
}

}  // namespace mercalo::servicos
