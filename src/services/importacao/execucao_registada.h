// The row of an import run in `importacoes`. The database takes imported
// documents only while a run's row is open; the row, closed before the run
// commits, keeps the ids of the documents the run brought in, and so tells
// the check of the signature chain which imported rows an import accounts for.
#pragma once
#include <cstdint>
#include <string>

#include "core/json.h"
#include "db/conexao.h"

namespace mercalo::importacao {

// Opens the run's row on the run's transaction; gives its id.
int64_t abrir_execucao(db::Executor& tx, const std::string& origem);
// Closes it with the report and the last document id the run used.
void fechar_execucao(db::Executor& tx, int64_t id, const Json& relatorio);

}  // namespace mercalo::importacao
