// The SAF-T (AO) acquisition file of a period: the suppliers, the tax table
// and each purchase document with its VAT deduction summary, foreign
// currency amounts and withholdings.
#pragma once
#include <ostream>

#include "core/json.h"
#include "db/pool.h"
#include "rpc/records/periodos.h"
#include "services/saft/comum.h"
#include "state/estado.h"

namespace mercalo::saft {

// The deduction type of a purchase line: the document's own when it has
// one, else by the article's type and whether the currency is not "AOA".
std::string tipo_deducao_saft(const std::optional<std::string>& do_documento,
                              const std::optional<std::string>& tipo_artigo, bool estrangeira);

// Writes the whole file; the summary (`documentos`, `fornecedores`,
// `sem_assinatura`, `total_liquido`, `total_iva`, `bytes`).
Json escrever_saft_compras(const db::Pool& pool, const PeriodoSaft& p, std::ostream& destino);

// saft.exportarCompras: the file in the export folder; the summary with `ficheiro`.
Json saft_exportar_compras(EstadoApp& estado, const rpc::saft::SaftIn& in);

}  // namespace mercalo::saft
