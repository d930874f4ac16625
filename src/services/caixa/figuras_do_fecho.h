// What the Z close of a cash session records of it in its audit row, beside
// the counted cash: the documents the session holds (counted and summed
// whatever their state, so a cancellation after the close changes nothing)
// and its cash entries and exits. The check of the signature chain reads the
// same figures of every closed session again and compares.
#pragma once
#include <cstdint>
#include <string>

#include "core/json.h"
#include "db/conexao.h"

namespace mercalo::servicos {

// A query of (sessao_id, documentos, total_documentos, entradas, saidas) for
// each session, or only for the session bound to ?1 when `uma_sessao`.
std::string sql_figuras_das_sessoes(bool uma_sessao);

// The "depois" of the FECHO_CAIXA row: {"sessao", "numero_z", "contado",
// "documentos", "total_documentos", "entradas", "saidas"}.
Json figuras_do_fecho(db::Executor& c, int64_t sessao, int64_t numero_z, int64_t contado);

}  // namespace mercalo::servicos
