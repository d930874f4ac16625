// The opening of doruna.db at start-up, with the backup restore asked for by
// restaurar.json applied first.
#pragma once
#include <filesystem>

#include "db/pool.h"

namespace mercalo {

// Carries out the request of restaurar.json, then opens the database
// (auditoria::abrir_base_dados). The request is honoured only when this installation
// wrote it: its proof (prova_do_pedido under the master key) holds, it names
// the copy that the request prepared ("restauro-pendente.db" of the copies
// folder) and that file still has the SHA-256 it names. The copy is then
// checked again (an SQLite file, integrity_check, not of a newer program, its
// schema exactly what the migrations of its ledger create) and put in place
// of doruna.db; the current database and its journal files are kept aside
// until the restored one has opened and migrated.
//
// The request stays until the restore has stood or failed. A restore cut
// short by the end of the process is undone at the next start and tried
// again (up to three times); a finished one is kept. Every outcome is
// written to the standard error stream and as an audit row of the database
// then in use ("RESTAURO_APLICADO" or "RESTAURO_FALHOU"); on a failure the
// current database stays.
db::Pool abrir_base_com_restauro(const std::filesystem::path& pasta_dados);

}  // namespace mercalo
