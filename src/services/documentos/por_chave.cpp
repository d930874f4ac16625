/*
 * Looks up the document recorded for an idempotency key, searching only the keys stored under the
 * tills' fixed owner id.
 */
#include "services/documentos/por_chave.h"

#include "core/unicode.h"
#include "db/pool.h"
#include "services/documentos/emissao/idempotencia.h"

namespace mercalo::servicos {

Json documentos_por_chave(EstadoApp& estado, const rpc::documentos::ChaveIn& in) {
  const auto sessao = sessao_obrigatoria(estado);
  const std::string chave(aparar_unicode(in.chave));
  if (chave.empty()) return nullptr;
  // A user bound to a shop sees only that shop's documents.
  auto r = estado.pool.obter().linha(
      "SELECT d.id, d.numero_doc, d.total FROM api_idempotencia i JOIN documentos d ON d.id = i.documento_id "
      "WHERE i.chave_id = ? AND i.idem = ? AND (? IS NULL OR d.armazem_id IS NULL OR d.armazem_id = ?)",
      {emissao::kDonoChavesDosPostos, chave, sessao->armazem_id, sessao->armazem_id});
  return r ? std::move(*r) : Json(nullptr);
}

}  // namespace mercalo::servicos
