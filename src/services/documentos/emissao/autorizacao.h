// A supervisor's leave on an issue: for a price change or a discount beyond
// the session's permissions or limit, and for a sale above the customer's
// credit limit. The PIN goes through the same check as auth.autorizar.
#pragma once
#include <string>
#include <vector>

#include "services/documentos/emissao/contexto.h"
#include "services/documentos/emissao/linhas.h"
#include "state/estado.h"

namespace mercalo::emissao {

// Passes when the session may change prices and give the discounts itself,
// else asks the PIN of the request; records the supervisor in e.autorizado_por.
void autorizar_alteracoes(const EstadoApp& estado, Emissao& e, const Alteracoes& a);

// The supervisor whose PIN allows `permissoes` (and the discount), or
// "PIN de autorização inválido." when the PIN is nobody's.
int64_t supervisor_por_pin(const EstadoApp& estado, const std::string& pin, const std::vector<std::string>& permissoes,
                           double desconto);

}  // namespace mercalo::emissao
