// What a receipt or supplier payment settles, and the withholdings at source.
#pragma once
#include "db/conexao.h"
#include "services/documentos/emissao/contexto.h"

namespace mercalo::emissao {

// The settlements of a receipt type (nothing for other types), with the
// net and VAT part of what they settle. A document listed more than once is
// checked on the sum of its entries, so it never ends owing less than 0.
void ler_liquidacoes(db::Executor& tx, Emissao& e);

// The withholdings of the request, their total and the amount due.
void calcular_retencoes(db::Executor& tx, Emissao& e);

}  // namespace mercalo::emissao
