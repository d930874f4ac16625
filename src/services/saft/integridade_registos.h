// The parts of agt.verificarIntegridade that look beyond the walk of each
// series: the imported documents against the import runs, the series and the
// audit log; the documents whose type is gone; the issue rows of series no
// longer walked; and the audit log's seal chain.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/pool.h"
#include "services/saft/integridade.h"

namespace mercalo::saft {

using ChaveSerie = std::pair<std::string, std::string>;  // (type, series)
using ProblemasPorSerie = std::map<ChaveSerie, std::vector<ProblemaIntegridade>>;

// An imported document is history only when a closed import run holds it
// and that run's IMPORTAR audit row names it with its documents, its series
// holds no document signed here, and the audit log does not record it as
// issued here; an imported receipt settles no document signed here.
void verificar_importados(db::Executor& c, ProblemasPorSerie& problemas);

// Documents of a signed type whose type is no longer in tipos_documento (its
// code changed or the type deleted): one problem on the first of each series.
void verificar_tipos_em_falta(db::Executor& c, ProblemasPorSerie& problemas);

// The series of a signed type (or of a type that is gone) with an EMITIR row
// whose document no longer exists, whatever is left of the series: none of
// its documents, its counter at 0, or no series row at all.
std::vector<ChaveSerie> series_com_emitidos_apagados(db::Executor& c);

// What the walk of the audit log's seal chain found: the sentence naming the
// rows something else wrote (never sealed) and the one naming the chain's
// first break, each empty when there is none.
struct RegistoDeAuditoria {
  bool integro = true;
  std::string linhas_alheias, quebra;
  // Both sentences, as `auditoria.problema` gives them.
  std::string problema() const;
};

// Seals the rows awaiting it and walks the audit log's seal chain.
RegistoDeAuditoria verificar_registo_de_auditoria(const db::Pool& pool);

}  // namespace mercalo::saft
