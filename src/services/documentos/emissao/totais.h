// The document totals, and what a credit note may still credit of its origin.
#pragma once
#include "services/documentos/emissao/contexto.h"

namespace mercalo::emissao {

// Sums the lines; a receipt's total is what it settles, an advance's the
// amount received ("Indique o valor do adiantamento." below 1 cêntimo).
void calcular_totais(Emissao& e);

// Per article and for the whole document, refuses crediting more than was
// invoiced less what earlier credit notes took (one cêntimo of rounding
// tolerated per line).
void verificar_limites_nota_credito(const Emissao& e);

}  // namespace mercalo::emissao
