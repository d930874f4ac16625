// Sales commissions: the rates of sellers and article families, the report
// of a period and the posting of a month's commissions into the payroll.
#pragma once
#include <string>

#include "core/json.h"
#include "db/pool.h"
#include "rpc/records/comissoes.h"
#include "rpc/records/periodos.h"
#include "state/estado.h"

namespace mercalo::servicos {

// The commissions of the sales dated `de` to `ate` (both included) at
// today's rates: per seller, per article family.
Json calcular_comissoes(const db::Pool& pool, const std::string& de, const std::string& ate);

Json comissoes_relatorio(EstadoApp& estado, const rpc::tesouraria::PeriodoIn& in);
Json comissoes_taxas(EstadoApp& estado);
Json comissoes_taxa_guardar(EstadoApp& estado, const rpc::comissoes::TaxaIn& in);
Json comissoes_lancar(EstadoApp& estado, const rpc::comissoes::MesIn& in);

}  // namespace mercalo::servicos
