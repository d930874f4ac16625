// Files that only this computer's account of the shop may read: the
// database, the keys, the network settings, the copies.
#pragma once
#include <filesystem>
#include <string_view>

namespace mercalo {

// Writes the file whole: first into a new file of mode 0600 beside it, then
// renamed over it, so a failed write leaves the old file as it was.
// Failure: "Não foi possível gravar {}: {}" (the path, the system's text).
void gravar_ficheiro_privado(const std::filesystem::path& ficheiro, std::string_view texto);

// Mode 0600 for the file when it exists; nothing otherwise.
void tornar_privado(const std::filesystem::path& ficheiro);

// Before a database file is opened: created empty with mode 0600 when
// absent, and it and its -wal and -shm made 0600 (SQLite gives those two
// the database's own mode when it creates them).
void preparar_base_privada(const std::filesystem::path& base);

}  // namespace mercalo
