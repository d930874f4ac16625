// The catalogue's lookup tables (VAT rates, families, sub-families, units,
// warehouses): their one editing method and the bundle the front-end reads
// its selection lists and screen settings from.
#pragma once
#include "core/json.h"
#include "rpc/records/catalogo.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json tabela_guardar(EstadoApp& estado, const rpc::tabela::TabelaIn& in);
Json tabelas(EstadoApp& estado);

}  // namespace mercalo::servicos
