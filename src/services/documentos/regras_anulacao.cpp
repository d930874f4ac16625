/*
 * Decides on the reason by its byte length and finds blocking receipts through a join, writing
 * nothing.
 */
#include "services/documentos/regras_anulacao.h"

#include "core/unicode.h"

namespace mercalo::servicos {

// "ação" passes with four letters, being 6 bytes in UTF-8, while "erro" fails with 4.
bool motivo_de_anulacao_aceite(std::string_view motivo) { return aparar_unicode(motivo).size() >= 5; }

std::vector<std::string> recibos_e_notas_em_vigor(db::Executor& c, int64_t documento_id) {
  std::vector<std::string> r;
  auto st = c.consultar(
      "SELECT d.numero_doc FROM recibo_documentos r JOIN documentos d ON d.id = r.recibo_id "
      "WHERE r.documento_id = ? AND d.estado = 'N' ORDER BY r.id",
      {documento_id});
  while (st.passo()) r.push_back(st.texto(0));
  return r;
}

}  // namespace mercalo::servicos
