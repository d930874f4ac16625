// The row of an import run in `importacoes`. The database takes imported
// documents only while a run's row is open; the row, closed before the run
// commits, keeps the ids of the documents the run brought in, and so tells
// the check of the signature chain which imported rows an import accounts for.
#pragma once
#include <cstdint>
#include <string>

#include "auditoria/registo.h"
#include "core/json.h"
#include "db/conexao.h"

namespace mercalo::importacao {

// Opens the run's row on the run's transaction; gives its id.
int64_t abrir_execucao(db::Executor& tx, const std::string& origem);
// Closes it with the report and the last document id the run used, and
// writes `linha` as the run's IMPORTAR audit row, naming the run (entity
// "importacoes", its id) and its documents' ids ("depois").
void fechar_execucao(db::Executor& tx, int64_t id, const Json& relatorio, auditoria::LinhaAuditoria linha);

// The SQL condition that a closed run, aliased `i`, is one the program made:
// its IMPORTAR audit row names it with the same documents' ids. A run row
// without it was written outside the program.
inline constexpr const char* kExecucaoAuditada =
    "EXISTS (SELECT 1 FROM auditoria ai WHERE ai.entidade = 'importacoes' AND ai.registo_id = CAST(i.id AS TEXT) "
    "AND ai.acao = 'IMPORTAR' AND json_valid(ai.depois) "
    "AND json_extract(ai.depois, '$.primeiro_documento') IS i.primeiro_documento "
    "AND json_extract(ai.depois, '$.ultimo_documento') IS i.ultimo_documento)";

}  // namespace mercalo::importacao
