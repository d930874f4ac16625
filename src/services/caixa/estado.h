// The summary of a cash session: takings per payment mode, sales, vouchers,
// articles sold, foreign cash, the cash the drawer should hold and, once the
// session is closed, the conference of expected against counted amounts.
#pragma once
#include <cstdint>

#include "core/json.h"
#include "rpc/records/comum.h"
#include "state/estado.h"

namespace mercalo::servicos {

// The summary of a session, open or closed; NaoEncontrado for an unknown id.
// While the session is open and the caller's workstation works with blind
// close, a caller without "caixa.ver_totais" gets it with the totals hidden.
Json resumo_sessao_caixa(const EstadoApp& estado, int64_t sessao_id);

// Whether the caller's workstation has the option "fecho_cego" set to true.
bool fecho_cego_ativo(const EstadoApp& estado);

Json caixa_estado(EstadoApp& estado);
Json caixa_obter(EstadoApp& estado, const rpc::IdIn& in);
Json caixa_sessoes(EstadoApp& estado);

}  // namespace mercalo::servicos
