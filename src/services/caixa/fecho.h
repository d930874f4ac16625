// The Z close of the caller's workstation's open session: the cash counted by
// notes and coins (or as one total), the amounts counted per payment mode, the
// Z number of the workstation and the audit row.
#pragma once
#include "core/json.h"
#include "rpc/records/caixa.h"
#include "state/estado.h"

namespace mercalo::servicos {

// Needs "pos.fecho_caixa"; answers the closed session's summary with its
// conference. Only a session still open is closed: of two overlapping closes
// the second gets "Não há caixa aberto." and changes nothing.
Json caixa_fechar(EstadoApp& estado, const rpc::caixa::FecharIn& in);

}  // namespace mercalo::servicos
