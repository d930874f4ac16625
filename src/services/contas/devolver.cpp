/*
 * Pays out all or part of a document's unused credit. The document is read once to learn its side,
 * which decides the permission to ask for, and again inside the write transaction, where the
 * amount is checked against the credit as it then stands. That transaction also records the
 * treasury movement, the refund row tied to it, the lowered credit and the audit entry; the caller
 * gets the movement's id.
 */
#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "services/contas/contas.h"
#include "services/impressao/formatos.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

constexpr const char* kCreditoParaDevolver =
    "SELECT d.numero_doc, d.entidade_id, d.entidade_nome, d.credito_disponivel, d.estado, t.grupo "
    "FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo WHERE d.id = ?";

// The refund must leave the document in state 'N' with a credit of 0 or more.
void exigir_valor_devolvivel(const Json& doc, int64_t valor) {
  const int64_t disponivel = doc["credito_disponivel"].get<int64_t>();
  // With a credit of 5000, an amount of 5000 passes and leaves 0; 5001, 0 and negative amounts are
  // refused.
  if (doc["estado"] != "N" || valor <= 0 || valor > disponivel)
    throw erro_msg("Valor inválido: o crédito disponível é " + valor_kz(disponivel) + " Kz.");
}

}  // namespace

Json contas_devolver(EstadoApp& estado, const rpc::contas::DevolverIn& in) {
  // Without a session nothing about the document is told.
  sessao_obrigatoria(estado);
  const auto lido = estado.pool.obter().linha(kCreditoParaDevolver, {in.credito_id});
  if (!lido) throw Erro::nao_encontrado();
  const bool compras = (*lido)["grupo"] == "COMPRAS";
  const Sessao sessao = exigir_permissao(estado, compras ? "tesouraria.pagamento" : "tesouraria.recibo");
  exigir_valor_devolvivel(*lido, in.valor);

  // The credit is read again inside the write transaction: refunds or uses
  // committed meanwhile never let it go below 0.
  auto tx = db::iniciar_transacao(estado.pool);
  const Json doc = *tx.linha(kCreditoParaDevolver, {in.credito_id});
  exigir_valor_devolvivel(doc, in.valor);
  const std::string numero = doc["numero_doc"].get<std::string>();
  // An absent or blank description gives way to one built from the document's number and entity
  // name.
  std::string descricao = in.descricao ? std::string(aparar_unicode(*in.descricao)) : std::string();
  if (descricao.empty()) descricao = "Devolução " + numero + " — " + doc["entidade_nome"].get<std::string>();
  const std::string hoje = hoje_iso();
  // A credit on the purchases side comes back as money in, ENTRADA; one on the sales side goes
  // out, SAIDA.
  const int64_t movimento = tx.inserir(
      "INSERT INTO movimentos_tesouraria (data, data_hora, conta_id, tipo, valor, descricao, centro_custo_id, "
      "entidade_id, documento, utilizador_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {hoje, agora_iso(), in.conta_id, compras ? "ENTRADA" : "SAIDA", in.valor, descricao, in.centro_custo_id,
       doc["entidade_id"].get<int64_t>(), numero, sessao.id});
  // contas_extrato reaches the movement through this row, so the refund leaves the statement once
  // that movement is cancelled.
  tx.executar("INSERT INTO credito_devolucoes (credito_id, movimento_id, valor, data) VALUES (?, ?, ?, ?)",
              {in.credito_id, movimento, in.valor, hoje});
  tx.executar("UPDATE documentos SET credito_disponivel = credito_disponivel - ? WHERE id = ?", {in.valor, in.credito_id});
  tx.executar("INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (?, 'DEVOLUCAO', ?)",
              {sessao.id, numero + ": " + formatar_centimos(in.valor)});
  tx.commit();
  return {{"movimento_id", movimento}};
}

}  // namespace mercalo::servicos
