// Reading workstations from the database and choosing the desktop window's.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

#include "db/pool.h"
#include "state/estado.h"
#include "state/posto.h"

namespace mercalo {

// The workstation with that id, or workstation 1 when it does not exist.
// Db when neither exists or the query fails.
Posto ler_posto(db::Executor& c, int64_t id);
Posto ler_posto(const db::Pool& pool, int64_t id);
// The workstation with that id, without falling back; none when it does not exist.
std::optional<Posto> procurar_posto(const db::Pool& pool, int64_t id);
// ler_posto, and outside a remote call also the desktop window's workstation.
Posto carregar_posto(EstadoApp& estado, int64_t id);
// The id in posto.json of the data directory; 1 for anything unusable.
int64_t posto_id_do_ficheiro(const std::filesystem::path& pasta_dados);
// Writes posto.json ({"posto_id": id}) whole; false when it could not be written.
bool gravar_posto_no_ficheiro(const std::filesystem::path& pasta_dados, int64_t id);

}  // namespace mercalo
