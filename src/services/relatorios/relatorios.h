// The reports of the reports screen and the home dashboard. Every sales
// figure follows the rule of regra_vendas.h.
#pragma once
#include "core/json.h"
#include "core/json_texto.h"
#include "db/pool.h"
#include "rpc/records/relatorios.h"
#include "state/estado.h"

namespace mercalo::servicos {

// The configured group C income-tax rate in per cent; 6.5 when it is unset
// or unusable (not a point-decimal number within 0..100).
double taxa_irt_grupo_c(const db::Pool& pool);

// The rows of a grouping, written as text from the statement. With
// `primeiras`: {linhas: those first rows, restantes: the others summed into
// one row with their count in `linhas`, or null when none is left}.
RespostaJson relatorios_vendas(EstadoApp& estado, const rpc::relatorios::VendasIn& in);
Json relatorios_sintese(EstadoApp& estado, const rpc::relatorios::SinteseIn& in);
Json relatorios_top(EstadoApp& estado, const rpc::relatorios::TopIn& in);
Json relatorios_stock(EstadoApp& estado, const rpc::relatorios::StockIn& in);
Json relatorios_rastreio(EstadoApp& estado, const rpc::relatorios::RastreioIn& in);
Json relatorios_fornecedores(EstadoApp& estado, const rpc::relatorios::FornecedorIn& in);
Json relatorios_irt_c(EstadoApp& estado);
Json relatorios_irt_c_guardar(EstadoApp& estado, const rpc::relatorios::TaxaIn& in);
Json dashboard(EstadoApp& estado);

}  // namespace mercalo::servicos
