/*
 * Brackets a run between two writes to its `importacoes` row, both on the run's transaction. With
 * 40 as the highest document id, a run adding three documents keeps 41 and 43; one adding none
 * keeps 41 and 40.
 */
#include "services/importacao/execucao_registada.h"

#include "core/relogio.h"

namespace mercalo::importacao {

int64_t abrir_execucao(db::Executor& tx, const std::string& origem) {
  return tx.inserir(
      "INSERT INTO importacoes (data_hora, origem, relatorio, em_curso, primeiro_documento) "
      "VALUES (?, ?, '{}', 1, (SELECT IFNULL(MAX(id), 0) + 1 FROM documentos))",
      {agora_iso(), origem});
}

void fechar_execucao(db::Executor& tx, int64_t id, const Json& relatorio, auditoria::LinhaAuditoria linha) {
  tx.executar(
      "UPDATE importacoes SET relatorio = ?, em_curso = 0, ultimo_documento = (SELECT IFNULL(MAX(id), 0) FROM "
      "documentos) WHERE id = ?",
      {json_compacto(relatorio), id});
  // Read back from the row so that the audit entry carries exactly the ids kExecucaoAuditada
  // compares with it.
  auto st = tx.consultar("SELECT primeiro_documento, ultimo_documento FROM importacoes WHERE id = ?", {id});
  st.passo();
  linha.acao = "IMPORTAR";
  linha.entidade = "importacoes";
  linha.registo_id = std::to_string(id);
  linha.depois = Json{{"primeiro_documento", st.inteiro(0)}, {"ultimo_documento", st.inteiro(1)}};
  auditoria::gravar_auditoria_tx(tx, linha);
}

}  // namespace mercalo::importacao
