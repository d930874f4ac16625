// The effects of an issued document, in their order, on the issuing
// transaction: coupon use, credits used, the purchase's VAT data, lines with
// their stock and batches, payments, withholdings, extra costs, settlements,
// the origin document, loyalty points and the audit row.
#pragma once
#include "db/conexao.h"
#include "services/documentos/emissao/contexto.h"

namespace mercalo::emissao {

void aplicar_efeitos(db::Executor& tx, Emissao& e);

}  // namespace mercalo::emissao
