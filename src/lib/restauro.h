// A backup restore asked for by restaurar.json, applied at start-up before
// the database opens.
#pragma once
#include <filesystem>

namespace mercalo {

// Puts the copy named by restaurar.json in place of doruna.db. Consumes
// restaurar.json; reports success or failure on the standard error stream.
void aplicar_restauro_pendente(const std::filesystem::path& pasta_dados);

}  // namespace mercalo
