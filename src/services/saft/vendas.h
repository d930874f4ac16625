// The SAF-T (AO) sales file of a period: customers, products and tax table,
// then invoices, transport notes, working documents and receipts.
#pragma once
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "core/json.h"
#include "db/pool.h"
#include "rpc/records/periodos.h"
#include "services/saft/comum.h"
#include "state/estado.h"

namespace mercalo::saft {

// Variant 0: every sales document (basis "F"). Variant 1: only those of
// public entities, for invoicing to the State (basis "E").
enum class VarianteSaft { Normal = 0, Estado = 1 };

// Writes the whole file to `destino`; answers the summary (`facturas`,
// `documentos_trabalho`, `guias`, `recibos`, `bytes`).
Json escrever_saft_vendas(const db::Pool& pool, const PeriodoSaft& p, VarianteSaft variante, std::ostream& destino);

// The digest (ResumoSaft::texto) of what the sales file prints for document
// `id` of type `tipo`, made by the functions that write the file; none when
// the file holds no document of that type or this one is not in it (its user
// row gone). Costs the queries that writing the document costs.
std::optional<std::string> resumo_saft_do_documento(db::Executor& c, int64_t id, std::string_view tipo);

// saft.exportar and saft.exportarEstado: the file, stored in the export
// folder; the summary with `ficheiro`.
Json saft_exportar(EstadoApp& estado, const rpc::saft::SaftIn& in);
Json saft_exportar_estado(EstadoApp& estado, const rpc::saft::SaftIn& in);

}  // namespace mercalo::saft
