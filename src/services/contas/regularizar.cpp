/*
 * Settles part of an entity's open account without money moving, and lists the regularisations
 * made. A CREDITO lowers the pending debt and a DEBITO uses up unused credit, in both cases spread
 * over the entity's documents in a fixed order. One write transaction covers the reading of the
 * candidates, the regularisation, the link row for each document and the audit record.
 * contas_regularizacao_anular later relies on those link rows to undo the spread.
 */
#include <algorithm>

#include "auditoria/registo.h"
#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "services/contas/contas.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

Json contas_regularizar(EstadoApp& estado, const rpc::contas::RegularizarIn& in) {
  const Sessao sessao = exigir_permissao(estado, "tesouraria.regularizar");
  const auto tipo_entidade = estado.pool.obter().linha("SELECT tipo FROM entidades WHERE id = ?", {in.entidade_id});
  if (!tipo_entidade) throw Erro::nao_encontrado();
  const Json& t = (*tipo_entidade)["tipo"];
  const std::string grupo = resolver_grupo(in.grupo, t.is_string() ? t.get<std::string>() : "");
  // A second permission is needed, and it depends on the side, which is known only after the
  // entity's kind has been read.
  exigir_permissao(estado, grupo == "COMPRAS" ? "tesouraria.pagamento" : "tesouraria.recibo");
  const std::string_view justificacao = aparar_unicode(in.justificacao);
  if (justificacao.size() < 5) throw erro_msg("Indique a justificação da regularização.");
  // The type is checked by exact text before it is used, since below anything other than CREDITO
  // is handled as a DEBITO.
  if (in.valor <= 0 || (in.tipo != "CREDITO" && in.tipo != "DEBITO"))
    throw erro_msg("Indique o tipo e o valor da regularização.");
  const bool credito = in.tipo == "CREDITO";

  // Candidates and their sum are read inside the transaction, so the spread
  // matches what the documents hold at commit.
  auto tx = db::iniciar_transacao(estado.pool);
  // Debts are taken by due date, or issue date where there is none; credits by issue date, the
  // order contas_creditos shows them in. The id settles ties, so the spread is repeatable.
  const Json candidatos = tx.linhas(
      credito ? "SELECT d.id, d.valor_pendente AS valor FROM documentos d JOIN tipos_documento t ON t.codigo = "
                "d.tipo_codigo WHERE d.entidade_id = ? AND d.estado = 'N' AND d.valor_pendente > 0 AND t.grupo = ? "
                "ORDER BY COALESCE(d.data_vencimento, d.data_emissao), d.id"
              : "SELECT d.id, d.credito_disponivel AS valor FROM documentos d JOIN tipos_documento t ON t.codigo = "
                "d.tipo_codigo WHERE d.entidade_id = ? AND d.estado = 'N' AND d.credito_disponivel > 0 AND t.grupo = ? "
                "ORDER BY d.data_emissao, d.id",
      {in.entidade_id, grupo});
  int64_t disponivel = 0;
  for (const auto& c : candidatos) disponivel += c["valor"].get<int64_t>();
  // This bound guarantees that the loop below can place the whole amount; an entity with no
  // candidates has 0 available and is refused here.
  if (in.valor > disponivel)
    throw erro_msg((credito ? "O valor excede a dívida em aberto (" : "O valor excede o crédito por utilizar (") +
                   formatar_centimos(disponivel) + ").");

  const int64_t id = tx.inserir(
      "INSERT INTO cc_regularizacoes (data, data_hora, entidade_id, grupo, tipo, valor, justificacao, utilizador_id) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      {hoje_iso(), agora_iso(), in.entidade_id, grupo, in.tipo, in.valor, justificacao, sessao.id});
  // Each document is emptied before the next is touched.
  int64_t resto = in.valor;
  Json documentos = Json::array();
  // With candidates of 300, 500 and 400 and an amount of 600, the first gives 300 and the second
  // 300; resto is then 0 and the third is not touched.
  for (const auto& c : candidatos) {
    if (resto <= 0) break;
    // The smaller of the two keeps the document's column from going below 0.
    const int64_t parte = std::min(resto, c["valor"].get<int64_t>());
    tx.executar(credito ? "UPDATE documentos SET valor_pendente = valor_pendente - ? WHERE id = ?"
                        : "UPDATE documentos SET credito_disponivel = credito_disponivel - ? WHERE id = ?",
                {parte, c["id"].get<int64_t>()});
    // These rows are the only place where the cancellation looks up how much each document gave.
    tx.executar("INSERT INTO cc_regularizacao_docs (regularizacao_id, documento_id, valor) VALUES (?, ?, ?)",
                {id, c["id"].get<int64_t>(), parte});
    documentos.push_back({{"documento_id", c["id"]}, {"valor", parte}});
    resto -= parte;
  }
  // The record the reconciliation of balances counts the regularisation by:
  // its number, type and amount and what it took from each document.
  auto linha = auditoria::linha_do_chamador(estado, "REGULARIZACAO",
                                            in.tipo + " " + formatar_centimos(in.valor) + " entidade " +
                                                std::to_string(in.entidade_id) + ": " + std::string(justificacao));
  linha.utilizador_id = sessao.id;
  linha.entidade = "cc_regularizacoes";
  linha.registo_id = std::to_string(id);
  linha.depois = Json{{"id", id}, {"tipo", in.tipo}, {"valor", in.valor}, {"documentos", std::move(documentos)}};
  // Written through the open transaction, so the audit record and the regularisation are committed
  // together.
  auditoria::gravar_auditoria_tx(tx, linha);
  tx.commit();
  return {{"id", id}};
}

// Newest first, and with cancelled ones included, since the query does not filter on `anulado`.
Json contas_regularizacoes(EstadoApp& estado, const rpc::contas::EntidadeIn& in) {
  sessao_obrigatoria(estado);
  return db::linhas_json_args(estado.pool,
                              "SELECT g.*, u.nome AS utilizador FROM cc_regularizacoes g JOIN utilizadores u ON u.id = "
                              "g.utilizador_id WHERE g.entidade_id = ? ORDER BY g.id DESC",
                              in.entidade_id);
}

}  // namespace mercalo::servicos
