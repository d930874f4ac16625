// The series a new document is numbered in: the one the request names,
// checked; else the type's default for this workstation and date; else,
// without electronic invoicing, the automatic series of the year.
#pragma once
#include "db/conexao.h"
#include "services/documentos/emissao/contexto.h"

namespace mercalo::emissao {

// Sets e.serie (creating the automatic series when it is missing).
void escolher_serie(db::Executor& tx, Emissao& e);

}  // namespace mercalo::emissao
