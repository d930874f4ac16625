// The supplier's own document and the origin document of an issue.
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "services/documentos/emissao/verificacoes.h"

namespace mercalo::emissao {

// Checks the supplier's number, signature and date, then refuses a purchase already registered
// under the same type, supplier, number and year. The type, entity, issue date and today's date
// must already be in the Emissao.
void verificar_documento_fornecedor(db::Executor& tx, Emissao& e) {
  const auto& p = e.pedido;
  auto numero = texto_opcional(p.doc_externo);
  if (e.tipo.externo && e.tipo.classe == "COMPRA" && !numero)
    throw erro_msg("Indique o número do documento do fornecedor.");
  if (auto hash = texto_opcional(p.doc_externo_hash); hash && *hash != "0" && contar_caracteres(*hash) != 4)
    throw erro_msg("A assinatura do documento do fornecedor tem 4 caracteres (ou 0 quando não se aplica).");
  auto data = texto_opcional(p.doc_externo_data);
  if (data && (!ler_data_iso(*data) || *data > e.hoje)) throw erro_msg("Data do documento do fornecedor inválida.");
  if (!e.entidade.id || e.tipo.classe != "COMPRA" || !numero) return;
  // The supplier's own date gives the year, else the issue date, and the query falls back the same
  // way for stored documents. A paper of 2024-12-30 registered in January 2025 is thus compared
  // with those of 2024. Spaces and case are ignored, so "ft 12/3" and "FT12/3" are the same
  // number, while cancelled documents do not block a new entry.
  std::string ano = (data ? *data : e.data_emissao).substr(0, 4);
  if (auto ja =
          tx.texto("SELECT numero_doc FROM documentos WHERE tipo_codigo = ? AND entidade_id = ? AND estado <> 'A' "
                   "AND UPPER(REPLACE(TRIM(doc_externo), ' ', '')) = UPPER(REPLACE(TRIM(?), ' ', '')) "
                   "AND substr(COALESCE(doc_externo_data, data_emissao), 1, 4) = ? LIMIT 1",
                   {e.tipo.codigo, *e.entidade.id, *numero, ano}))
    throw erro_msg("O documento «" + *numero + "» deste fornecedor já foi registado em " + *ja +
                   ". Confirme o número; se for outro documento, escreva-o como aparece no original (com a série).");
}

// Loads the origin into the Emissao, and for credit notes also what remains to credit. Other types
// may go without an origin, but one that is given must exist and not be cancelled.
void ler_documento_origem(db::Executor& tx, Emissao& e) {
  const auto& id = e.pedido.doc_origem_id;
  if (!id) {
    if (e.tipo.credito) throw erro_msg("A nota de crédito exige o documento de origem.");
    return;
  }
  auto st = tx.consultar(
      "SELECT d.id, d.tipo_codigo, d.entidade_id, d.valor_pendente, d.estado, d.total, t.pago_no_acto, t.classe, "
      "t.grupo, t.credito, d.numero_doc FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo WHERE d.id = ?",
      {*id});
  if (!st.passo()) throw erro_msg("Documento de origem não encontrado.");
  if (st.texto(4) == "A") throw erro_msg("O documento de origem está anulado.");
  OrigemDoc o;
  o.id = st.inteiro(0);
  o.tipo_codigo = st.texto(1);
  o.entidade_id = st.inteiro_opt(2).value_or(1);
  o.valor_pendente = st.inteiro(3);
  o.total = st.inteiro(5);
  o.pago_no_acto = st.inteiro(6) == 1;
  o.classe = st.texto(7);
  o.grupo = st.texto(8);
  o.credito = st.inteiro(9) == 1;
  o.numero_doc = st.texto(10);
  e.origem = o;
  if (!e.tipo.credito) return;
  // The entity must be resolved before this call, as it is compared here. A credit note cannot
  // refer to another credit note, nor a sales one to a purchase.
  if (o.credito || o.grupo != e.tipo.grupo || (o.classe != "VENDA" && o.classe != "COMPRA") || !e.entidade.id ||
      *e.entidade.id != o.entidade_id)
    throw erro_msg("A nota de crédito deve referir uma factura da mesma entidade.");
  // Read through the same executor as the origin, so both come from the same transaction.
  e.creditaveis = linhas_creditaveis(tx, o.id);
}

}  // namespace mercalo::emissao
