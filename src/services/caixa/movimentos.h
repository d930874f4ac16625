// Cash vouchers: money put into or taken out of the drawer during a session,
// optionally itemised in lines, and one voucher read back for printing.
#pragma once
#include "core/json.h"
#include "rpc/records/caixa.h"
#include "rpc/records/comum.h"
#include "state/estado.h"

namespace mercalo::servicos {

// Needs "caixa.movimentos" and an open session on the caller's workstation;
// answers the session's summary with "movimento_id".
Json caixa_movimento(EstadoApp& estado, const rpc::caixa::MovIn& in);
Json caixa_movimento_obter(EstadoApp& estado, const rpc::IdIn& in);

}  // namespace mercalo::servicos
