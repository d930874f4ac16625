// The opening of doruna.db at start-up, with the backup restore asked for by
// restaurar.json applied first.
#pragma once
#include <filesystem>

#include "db/pool.h"

namespace mercalo {

// Consumes restaurar.json and puts the copy it names in place of doruna.db,
// then opens the database (abrir_base_dados). The copy is refused when it is
// the live database or a file of the data directory itself, when it is not a
// SQLite database, when PRAGMA integrity_check finds it damaged, or when its
// ledger is newer than this program; nothing is replaced then. The current
// database and its journal files are kept aside until the restored one has
// opened and migrated; on any failure they are put back, the reason is
// reported on the standard error stream and the current database is opened.
// A restore cut short by the end of the process is undone at the next start.
// A successful restore deletes the copy and reports its origin.
db::Pool abrir_base_com_restauro(const std::filesystem::path& pasta_dados);

}  // namespace mercalo
