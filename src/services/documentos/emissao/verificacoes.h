// The checks of an issue request before its lines are priced: manual
// recovery, seller, currency, entity, credit sale, advance, transfer, reason,
// supplier's document, due date, VAT deduction class, origin and lines.
#pragma once
#include "db/conexao.h"
#include "services/documentos/emissao/contexto.h"
#include "state/estado.h"

namespace mercalo::emissao {

// Runs the checks in their order on the issuing transaction; the first
// refusal ends the issue. Fills the date, seller, currency, entity and
// origin of `e` (its type, times and workstation already set).
void verificar_pedido(db::Executor& tx, const EstadoApp& estado, Emissao& e);

// The supplier's number, signature characters, date and the duplicate test.
void verificar_documento_fornecedor(db::Executor& tx, Emissao& e);

// The origin document, and for a credit note what it can still credit.
void ler_documento_origem(db::Executor& tx, Emissao& e);

}  // namespace mercalo::emissao
