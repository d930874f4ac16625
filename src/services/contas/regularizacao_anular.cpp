/*
 * Cancels a regularisation by giving back to each document what was taken from it. The amounts
 * come from the link rows that contas_regularizar wrote, not from a new spread. The values, the
 * cancelled mark and the audit entry are committed together.
 */
#include "core/erro.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "services/contas/contas.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

Json contas_regularizacao_anular(EstadoApp& estado, const rpc::contas::AnularRegIn& in) {
  const Sessao sessao = exigir_permissao(estado, "tesouraria.regularizar");
  const std::string_view motivo = aparar_unicode(in.motivo);
  // The size is in bytes after trimming, so blanks do not count towards the three.
  if (motivo.size() < 3) throw erro_msg("Indique o motivo.");

  // Read inside the write transaction: of two racing cancellations only the
  // first gives the values back.
  auto tx = db::iniciar_transacao(estado.pool);
  const auto reg = tx.linha("SELECT tipo, anulado FROM cc_regularizacoes WHERE id = ?", {in.id});
  if (!reg) throw Erro::nao_encontrado();
  if ((*reg)["anulado"].get<int64_t>() == 1) throw erro_msg("A regularização já está anulada.");
  // CREDITO had lowered the pending debt and DEBITO the unused credit, so the type picks the
  // column to raise again.
  const bool credito = (*reg)["tipo"] == "CREDITO";
  const Json ligacoes = tx.linhas("SELECT documento_id, valor FROM cc_regularizacao_docs WHERE regularizacao_id = ?", {in.id});
  // A regularisation of 1000 taken as 700 and 300 returns exactly 700 and 300. A document no
  // longer in state 'N' gets nothing back.
  for (const auto& l : ligacoes)
    tx.executar(credito ? "UPDATE documentos SET valor_pendente = valor_pendente + ? WHERE id = ? AND estado = 'N'"
                        : "UPDATE documentos SET credito_disponivel = credito_disponivel + ? WHERE id = ? AND estado = 'N'",
                {l["valor"].get<int64_t>(), l["documento_id"].get<int64_t>()});
  tx.executar("UPDATE cc_regularizacoes SET anulado = 1 WHERE id = ?", {in.id});
  tx.executar("INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (?, 'REGULARIZACAO_ANULAR', ?)",
              {sessao.id, "REG " + std::to_string(in.id) + ": " + std::string(motivo)});
  tx.commit();
  return nullptr;
}

}  // namespace mercalo::servicos
