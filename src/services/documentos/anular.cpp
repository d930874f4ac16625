/*
 * Cancels a document in two phases: checks that only read, then writes that answer what the issue
 * did. The entry point loads the row into a small struct, which the two checks use to throw a
 * refusal and the reversal uses to find the affected records. The reversal hands back the points'
 * rows, which go into the audit row before the document itself is updated. Everything runs on one
 * transaction, so an exception at any step leaves before the commit.
 */
#include "services/documentos/anular.h"

#include <string>
#include <utility>
#include <vector>

#include "core/erro.h"
#include "core/relogio.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "services/catalogo/fidelizacao_pontos.h"
#include "services/catalogo/stock_movimentos.h"
#include "services/documentos/emissao/tipo_documento.h"
#include "services/documentos/regras_anulacao.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

struct DocumentoAAnular {
  int64_t id = 0;
  std::string numero;
  std::string tipo;
  std::string data_emissao;
};

// Refuses a document the electronic-invoicing sender has sent or will send.
void verificar_anulacao_fe(db::Executor& tx, const DocumentoAAnular& d) {
  // Types outside electronic invoicing leave here, before any configuration is read.
  if (!emissao::tipo_de_facturacao_electronica(d.tipo)) return;
  auto cfg = tx.consultar(
      "SELECT (SELECT valor FROM config WHERE chave = 'fe.ativo'), "
      "COALESCE((SELECT valor FROM config WHERE chave = 'fe.desde'), '')");
  // A SELECT without FROM gives exactly one row, so the step's result needs no test. A missing
  // 'fe.ativo' reads as no value and a missing 'fe.desde' as empty text; either one means no
  // automatic sending below.
  cfg.passo();
  const auto ativo = cfg.texto_opt(0);
  const std::string desde = cfg.texto(1);
  bool comunicado = false;
  // An existing sending row decides alone, whatever the configuration says now: every state but
  // INVALIDO refuses. Without a row the configuration decides, comparing ISO dates as text: with
  // 'fe.desde' at 2025-03-01, a document of 2025-03-01 is refused and one of 2025-02-28 passes.
  if (auto envio = tx.texto("SELECT estado FROM fe_envios WHERE documento_id = ?", {d.id}))
    comunicado = *envio != "INVALIDO";
  else
    comunicado = ativo == "1" && !desde.empty() && d.data_emissao >= desde;
  if (!comunicado) return;
  // Receipts get their own message because a credit note cannot correct them: ler_documento_origem
  // takes only origins of class VENDA or COMPRA.
  if (d.tipo == "RC")
    throw erro_msg(
        "Este recibo foi comunicado à AGT (facturação electrónica) e não pode ser anulado só no Mercalo. "
        "Regularize com a AGT ou emita os documentos de correcção.");
  throw erro_msg(
      "Este documento foi comunicado à AGT (facturação electrónica) e não pode ser anulado só no Mercalo. "
      "Corrija-o com uma nota de crédito, que também é comunicada.");
}

void verificar_dependentes(db::Executor& tx, int64_t id) {
  if (!recibos_e_notas_em_vigor(tx, id).empty())
    throw erro_msg("O documento tem recibos ou notas de crédito associados. Anule-os primeiro.");
  // Adds three counts, with ?1 bound once for all of them: uses of this credit by documents in
  // force, refunds of it, and account adjustments not cancelled. The LEFT JOIN keeps refunds that
  // have no treasury movement, which count as live; a refund whose movement was cancelled does
  // not. One live use and one cancelled refund give 1, which is enough to refuse.
  if (tx.inteiro("SELECT (SELECT COUNT(*) FROM credito_utilizacoes u JOIN documentos r ON r.id = u.documento_id "
                 "WHERE u.credito_id = ?1 AND r.estado = 'N') + (SELECT COUNT(*) FROM credito_devolucoes v "
                 "LEFT JOIN movimentos_tesouraria m ON m.id = v.movimento_id WHERE v.credito_id = ?1 AND "
                 "(v.movimento_id IS NULL OR m.anulado = 0)) + (SELECT COUNT(*) FROM cc_regularizacao_docs x "
                 "JOIN cc_regularizacoes g ON g.id = x.regularizacao_id WHERE x.documento_id = ?1 AND "
                 "g.anulado = 0)",
                 {id})
          .value_or(0) > 0)
    throw erro_msg(
        "O crédito ou a dívida deste documento já foi movimentado (compensação, devolução ou regularização). "
        "Anule primeiro esse movimento.");
}

// Rows of (id, amount in cêntimos) read whole, before anything is written.
std::vector<std::pair<int64_t, int64_t>> valores_do_documento_anulado(db::Executor& tx, std::string_view sql,
                                                                      int64_t id) {
  std::vector<std::pair<int64_t, int64_t>> r;
  auto st = tx.consultar(sql, {id});
  while (st.passo()) r.emplace_back(st.inteiro(0), st.inteiro(1));
  return r;
}

// Every effect of the issue on other records, undone in order. Each list is
// read whole before it is walked. Gives the loyalty points' rows written, as
// the ANULAR row records them.
Json reverter_efeitos(db::Executor& tx, const DocumentoAAnular& d, const std::string& data_hora,
                      int64_t utilizador_id) {
  // Gives each amount back to the document whose credit paid for this one: 3000 taken from credit
  // 12 raises the available credit of document 12 by 3000.
  for (const auto& [credito, valor] : valores_do_documento_anulado(
           tx, "SELECT credito_id, valor FROM credito_utilizacoes WHERE documento_id = ?", d.id))
    tx.executar("UPDATE documentos SET credito_disponivel = credito_disponivel + ? WHERE id = ?", {valor, credito});
  // Must follow the loop, since these rows are where the amounts to give back are read from.
  tx.executar("DELETE FROM credito_utilizacoes WHERE documento_id = ?", {d.id});

  struct Movimento {
    int64_t artigo, armazem;
    double quantidade;
  };
  std::vector<Movimento> movimentos;
  {
    auto st = tx.consultar("SELECT artigo_id, armazem_id, quantidade FROM movimentos_stock WHERE documento_id = ?",
                           {d.id});
    while (st.passo()) movimentos.push_back({st.inteiro(0), st.inteiro(1), st.real(2)});
  }
  const std::string descricao = "Anulação " + d.numero;
  // The stored quantity is signed, so negating it serves both directions: a movement of -2 is
  // answered by +2, and one of +5 by -5.
  for (const auto& m : movimentos)
    movimentar_stock(tx, std::nullopt, descricao, data_hora, m.artigo, m.armazem, -m.quantidade, d.id, true);

  std::vector<std::pair<int64_t, double>> lotes;
  {
    // The loop below inserts rows with this same document id into this same table. Reading the
    // list to its end first keeps the reversals from being picked up and reversed in turn.
    auto st = tx.consultar("SELECT lote_id, quantidade FROM lote_movimentos WHERE documento_id = ?", {d.id});
    while (st.passo()) lotes.emplace_back(st.inteiro(0), st.real(1));
  }
  // The batch trail keeps the cancelled document: each of its batch moves is
  // answered by the opposite one, so tracing a batch still finds the sale.
  for (const auto& [lote, quantidade] : lotes) {
    // Subtracting the signed move undoes it: a move of -3 raises the batch by 3, and the row
    // inserted next carries +3, so the pair adds up to zero.
    tx.executar("UPDATE lotes SET quantidade = quantidade - ? WHERE id = ?", {quantidade, lote});
    tx.executar("INSERT INTO lote_movimentos (lote_id, documento_id, quantidade) VALUES (?, ?, ?)",
                {lote, d.id, -quantidade});
  }

  // When the document is a receipt, what it settled becomes owed again on each settled document.
  // Other documents have no rows here and the loop does nothing. Unlike the credit uses, these
  // rows are kept.
  for (const auto& [documento, valor] :
       valores_do_documento_anulado(tx, "SELECT documento_id, valor FROM recibo_documentos WHERE recibo_id = ?", d.id))
    tx.executar("UPDATE documentos SET valor_pendente = valor_pendente + ? WHERE id = ?", {valor, documento});

  // Without a coupon the subquery is NULL, the comparison matches nothing and no row changes. The
  // document keeps the code as it was typed, hence the match regardless of case. MAX holds a count
  // already at 0 there instead of letting it go to -1.
  tx.executar(
      "UPDATE cupoes SET utilizacoes = MAX(utilizacoes - 1, 0) "
      "WHERE codigo = (SELECT cupao FROM documentos WHERE id = ?) COLLATE NOCASE",
      {d.id});

  // The points carry the same timestamp as the stock movements, so one cancellation shows a single
  // moment throughout.
  DocumentoPontos pontos;
  pontos.id = d.id;
  pontos.numero = d.numero;
  pontos.data_hora = data_hora;
  pontos.utilizador_id = utilizador_id;
  return anular_pontos(tx, pontos);
}

}  // namespace

Json documentos_anular(EstadoApp& estado, const rpc::documentos::AnularIn& in) {
  const Sessao s = exigir_permissao(estado, "documentos.anular");
  // Trimmed before it is judged, so a reason made only of spaces counts as empty. The same trimmed
  // text goes to the audit row and to the document.
  const std::string motivo(aparar_unicode(in.motivo));
  if (!motivo_de_anulacao_aceite(motivo)) throw erro_msg("Indique o motivo da anulação.");

  // The lock is taken before the transaction and, as locals are destroyed in reverse order,
  // released after it has ended. The state read below therefore cannot be changed by another
  // holder of the lock before the commit.
  TravaDocumentos trava(estado);
  auto tx = db::iniciar_transacao(estado.pool);
  DocumentoAAnular d{in.id, "", "", ""};
  std::string estado_doc;
  int64_t importado = 0;
  {
    auto st = tx.consultar(
        "SELECT numero_doc, estado, importado, tipo_codigo, data_emissao FROM documentos WHERE id = ?", {in.id});
    if (!st.passo()) throw Erro::nao_encontrado();
    d.numero = st.texto(0);
    estado_doc = st.texto(1);
    importado = st.inteiro(2);
    d.tipo = st.texto(3);
    d.data_emissao = st.texto(4);
  }
  // Keeps the effects from being reversed twice: a second run would give credits and settled
  // amounts back again.
  if (estado_doc == "A") throw erro_msg("O documento já está anulado.");
  if (importado == 1)
    throw erro_msg(
        "Os documentos importados do DORUNA não podem ser anulados no sistema novo. Emita uma nota de crédito.");
  verificar_anulacao_fe(tx, d);
  verificar_dependentes(tx, d.id);

  // Runs while the document is still in force, and before the audit row because that row needs its
  // result. The clock is read once, here.
  const Json pontos = reverter_efeitos(tx, d, agora_iso(), s.id);
  // The audit row first: the database lets a signed document become
  // cancelled only with its reason and this row, not yet sealed. It keeps
  // the points' rows the cancellation wrote, which the reconciliation of
  // balances counts by it.
  tx.executar("INSERT INTO auditoria (utilizador_id, acao, detalhe, depois) VALUES (?, 'ANULAR', ?, ?)",
              {s.id, d.numero + ": " + motivo, json_compacto(Json{{"pontos", pontos}})});
  // Comes after the reversals and the audit row. Zeroing both amounts leaves the cancelled
  // document neither owing anything nor offering credit.
  tx.executar(
      "UPDATE documentos SET estado = 'A', motivo_anulacao = ?, valor_pendente = 0, credito_disponivel = 0 "
      "WHERE id = ?",
      {motivo, d.id});
  tx.commit();
  return nullptr;
}

}  // namespace mercalo::servicos
