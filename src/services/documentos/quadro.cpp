/*
 * Lists documents of a fixed set of types, newest first, each with the document it was converted
 * into, if any. The group sent by the caller only picks one of two prepared statements.
 */
#include "services/documentos/quadro.h"

#include <string>

#include "db/pool.h"
#include "rpc/tabela.h"

namespace mercalo::servicos {

namespace {

// The two statements differ only in their fixed type lists; nothing the
// caller sends reaches the text.
std::string sql_do_quadro(const char* tipos) {
  // Both subqueries need the same filter and order, so that the id and the number come from the
  // same document: the lowest id made from this one whose state is not 'A'. The date limit spares
  // state 'N': with desde on the 10th, a document of the 3rd stays only in that state.
  return std::string(
             "SELECT d.id, d.numero_doc, d.tipo_codigo, t.descricao AS tipo_desc, d.data_emissao, d.data_hora, "
             "d.data_vencimento, d.entidade_id, d.entidade_nome, d.total, d.estado, d.importado, "
             "(SELECT x.id FROM documentos x WHERE x.doc_origem_id = d.id AND x.estado <> 'A' "
             "ORDER BY x.id LIMIT 1) AS convertido_id, "
             "(SELECT x.numero_doc FROM documentos x WHERE x.doc_origem_id = d.id AND x.estado <> 'A' "
             "ORDER BY x.id LIMIT 1) AS convertido_em "
             "FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo WHERE d.tipo_codigo IN ") +
         tipos +
         " AND (d.estado = 'N' OR ?1 IS NULL OR d.data_emissao >= ?1) "
         "ORDER BY d.data_hora DESC, d.id DESC LIMIT 1000";
}

}  // namespace

Json documentos_quadro(EstadoApp& estado, const rpc::documentos::QuadroIn& in) {
  sessao_obrigatoria(estado);
  // Built once, on the first call, and shared by later ones.
  static const std::string kCompras = sql_do_quadro("('VNE', 'VOR')");
  static const std::string kVendas = sql_do_quadro("('PP', 'OR', 'NE')");
  // An absent or empty desde stays null, which turns the date condition off.
  db::Parametro desde = nullptr;
  if (in.desde && !in.desde->empty()) desde = *in.desde;
  return estado.pool.obter().linhas(in.grupo == "COMPRAS" ? kCompras : kVendas, {desde});
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_documentos_quadro(Tabela& t) {
  t.adicionar("documentos.quadro", com_registo(&servicos::documentos_quadro));
}

}  // namespace mercalo::rpc
