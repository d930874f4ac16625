// The check that ends an import: totals of the source beside the same totals
// as the database now holds them.
#pragma once
#include "core/json.h"
#include "services/importacao/execucao.h"

namespace mercalo::importacao {

// The list of {item, unidade, doruna, doruna_novo}, in a fixed order; a check
// whose option is off or whose source rows are missing is left out.
Json conferir_importacao(ContextoImportacao& ctx);

}  // namespace mercalo::importacao
