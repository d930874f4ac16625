// One document with everything the screens, printed forms and sharing need:
// its row with the type's fields, lines, payments, settlements both ways,
// derived documents, withholdings, extra costs, VAT summary, the company,
// the print options, the electronic-invoicing state and its loyalty points.
#pragma once
#include <cstdint>

#include "core/json.h"
#include "db/conexao.h"
#include "rpc/records/documentos.h"
#include "state/estado.h"

namespace mercalo::servicos {

// Needs a session; NaoEncontrado for an unknown id; "Este documento é de
// outra loja." for a user bound to another shop.
Json obter_documento(EstadoApp& estado, int64_t id);
// What the issue knows of the document it has just committed: nothing can
// have settled it or been made from it yet, and it has settlements,
// withholdings, extra costs or loyalty points only when it wrote them.
struct DocumentoAcabadoDeEmitir {
  bool com_liquidacoes = true, com_retencoes = true, com_custos = true, com_pontos = true;
};
// The same on the caller's connection: the issue reads back what it has just
// committed on the connection that wrote it, whose cache still holds the
// pages, and skips the reads whose answer it already has (`novo`).
Json obter_documento(EstadoApp& estado, db::Executor& c, int64_t id, const DocumentoAcabadoDeEmitir* novo = nullptr);
Json documentos_obter(EstadoApp& estado, const rpc::documentos::IdIn& in);

}  // namespace mercalo::servicos
