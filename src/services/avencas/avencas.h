// Recurring contracts: the records and the `avencas.` area handler.
#pragma once
#include <string_view>

#include "core/json.h"
#include "rpc/records/avencas.h"
#include "rpc/records/comum.h"
#include "state/estado.h"

namespace mercalo::servicos {

// Every contract but the school-fee ones, active first, with the amount of one
// period, its lines, the next period's label and whether it is due or finished.
Json avencas_listar(EstadoApp& estado);
// Creates or edits a contract, replacing its lines; gives {id}.
Json avencas_guardar(EstadoApp& estado, const rpc::avencas::AvencaIn& in);
// Deletes a contract never billed ({apagada}), else deactivates it ({desactivada}).
Json avencas_apagar(EstadoApp& estado, const rpc::IdIn& in);
// The area handler: `sub` is the method name after "avencas.".
Json despachar_avencas(EstadoApp& estado, std::string_view sub, const Json& params);

}  // namespace mercalo::servicos
