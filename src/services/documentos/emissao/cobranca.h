// How an issued document is paid: the payment lines, the customer's credits
// used as payment, loyalty points, the change, what stays owed and the
// customer's credit limit.
#pragma once
#include "db/conexao.h"
#include "services/documentos/emissao/contexto.h"
#include "state/estado.h"

namespace mercalo::emissao {

// Payments and credits, then loyalty points, then the current account and
// the credit limit. Only computes and refuses; the writing comes later.
void cobrar(db::Executor& tx, const EstadoApp& estado, Emissao& e);

}  // namespace mercalo::emissao
