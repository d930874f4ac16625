/*
 * Gives an issue its number and signature and stores the document row that the later effects refer
 * to. Numbering has to come first, because the number, hash and control hash are columns of the
 * single INSERT, and so does the cash session. The new row's id ends up in e.documento_id, which
 * lines, payments and settlements then use.
 */
#include "services/documentos/emissao/gravacao.h"

#include "agt/chaves.h"
#include "core/erro.h"
#include "core/texto.h"
#include "services/caixa/sessao.h"
#include "services/documentos/emissao/tempos.h"

namespace mercalo::emissao {

namespace {

std::optional<int64_t> sessao_de_caixa_aberta(db::Executor& tx, const Emissao& e) {
  // Only sales documents paid on the spot and credit notes are tied to a till, and not when they
  // are manual or come through an API key. Credit notes count because creditar_origem may refund
  // cash through e.caixa_sessao_id.
  if (e.api_chave_id || e.manual() || e.tipo.grupo != "VENDAS" || !(e.tipo.pago_no_acto || e.tipo.credito))
    return std::nullopt;
  return servicos::sessao_aberta_posto(tx, e.posto.id);
}

std::string data_de_vencimento_do_documento(const Emissao& e) {
  // A date in the request wins, and an empty one counts as absent. Otherwise the due date is
  // worked out from the issue date and the type's validade_dias.
  if (e.pedido.data_vencimento && !e.pedido.data_vencimento->empty()) return *e.pedido.data_vencimento;
  return data_vencimento_prazo(e.data_emissao, e.tipo.validade_dias);
}

// A signed number the audit log already records as issued is refused by the
// database (the document was deleted and the series set back outside the
// program); the refusal is told in words the technician can act on.
[[noreturn]] void recusar_numero_ja_emitido(db::Executor& tx, const Emissao& e) {
  // Finds the number among the EMITIR rows that aplicar_efeitos writes with numero_doc as detalhe.
  // If it is not there, the failure had another cause and the original error goes on.
  if (tx.inteiro("SELECT 1 FROM auditoria WHERE acao = 'EMITIR' AND detalhe = ?", {e.numeracao.numero_doc}))
    throw erro_msg("O n.º " + e.numeracao.numero_doc +
                   " já foi emitido (consta do registo de auditoria), mas o documento já não existe: foi apagado e "
                   "a numeração da série " + e.tipo.codigo + " " + e.serie +
                   " foi recuada fora do Mercalo. Esta série não emite mais até o documento ser reposto a partir "
                   "de uma cópia de segurança; corra a verificação de integridade (Certificação AGT) e chame o "
                   "técnico.");
  // Rethrows the exception being handled, so this function may only be called from inside a catch
  // block; elsewhere it would end the program.
  throw;
}

}  // namespace

void numerar_e_gravar(db::Executor& tx, Emissao& e) {
  // This mark and the next one enclose numbering and signing, so work placed between them would be
  // counted in the signature's time.
  marcar_tempo_emissao(&TemposEmissao::sql_ns);
  // An unsigned type passes no key. The date, time and total given here are the same ones inserted
  // below and must not change in between.
  e.numeracao = agt::numerar_e_assinar(tx, e.tipo.codigo, e.serie, e.data_emissao, e.data_hora, e.totais.total,
                                       e.tipo.assinado ? &e.chave : nullptr);
  marcar_tempo_emissao(&TemposEmissao::assinatura_ns);
  e.caixa_sessao_id = sessao_de_caixa_aberta(tx, e);

  const auto& p = e.pedido;
  std::optional<std::string> observacoes = texto_opcional(p.observacoes), referencia = texto_opcional(p.referencia);
  std::optional<std::string> cupao;
  if (e.cupao) cupao = maiusculas_ascii(*e.cupao);
  // One row written once: every column, the signature's key version included,
  // goes in with the INSERT.
  try {
    // Columns, placeholders and values match by position only, so a new column must be added at
    // the same place in all three. An advance starts with its whole total as available credit and
    // other documents with 0; hash_versao stays null for unsigned types.
    e.documento_id = tx.inserir(
        "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, data_vencimento, "
        "entidade_id, entidade_nome, entidade_nif, entidade_endereco, entidade_localidade, utilizador_id, posto_id, "
        "armazem_id, armazem_destino_id, doc_origem_id, total_bruto, total_desconto, total_liquido, total_iva, "
        "total_retencao, total, valor_entregue, troco, valor_pendente, hash, hash_controlo, caixa_sessao_id, "
        "observacoes, autorizado_por, doc_externo, motivo, referencia, prazo, transporte, moeda, cambio, total_moeda, "
        "origem, doc_manual, credito_disponivel, vendedor_id, endereco_entrega, hash_versao, cupao, api_chave_id) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {e.tipo.codigo,
         e.serie,
         e.numeracao.numero,
         e.numeracao.numero_doc,
         e.data_emissao,
         e.data_hora,
         data_de_vencimento_do_documento(e),
         e.entidade.id,
         e.entidade.nome,
         e.entidade.nif,
         e.entidade.endereco,
         e.entidade.localidade,
         e.utilizador_id,
         e.posto.id,
         e.armazem_id,
         p.armazem_destino_id,
         p.doc_origem_id,
         e.totais.bruto,
         e.totais.desconto,
         e.totais.liquido,
         e.totais.iva,
         e.total_retencao,
         e.totais.total,
         e.valor_entregue,
         e.troco,
         e.valor_pendente,
         e.numeracao.hash,
         e.numeracao.hash_controlo,
         e.caixa_sessao_id,
         observacoes,
         e.autorizado_por,
         texto_opcional(p.doc_externo),
         texto_opcional(p.motivo),
         referencia,
         texto_opcional(p.prazo),
         transporte_texto(p.transporte),
         e.moeda,
         e.cambio,
         e.totais.total_moeda,
         e.manual() ? "M" : "P",
         e.manual_numero,
         e.e_adiantamento() ? e.totais.total : 0,
         e.vendedor_id,
         texto_opcional(p.endereco_entrega),
         e.tipo.assinado ? std::optional<std::string>(e.versao_chave) : std::nullopt,
         cupao,
         e.api_chave_id});
  } catch (const Erro& erro) {
    // Only a database error on a document with a signature can mean a reused number. Any other
    // error is passed on unchanged.
    if (erro.tipo() != Erro::Tipo::Db || e.numeracao.hash.empty()) throw;
    recusar_numero_ja_emitido(tx, e);
  }
}

}  // namespace mercalo::emissao
