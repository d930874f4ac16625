// The master key of stored secrets: 32 bytes in mercalo.chave of the data
// directory, installed once per process at start-up.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace mercalo::segredos {

// 32 bytes from the system random generator.
std::string chave_aleatoria();

// Reads mercalo.chave (creating it, mode 0600, when absent) and installs the
// key. Fails with the sentence that stops start-up.
void carregar_chave_mestra(const std::filesystem::path& pasta_dados);

// Installs a key; a later installation is ignored. Returns whether this one took.
bool instalar_chave_mestra(const std::string& chave);

// The installed key. Asking before one is installed is a fault of the program
// and fails: a random key here would silently lose every stored secret.
const std::string& chave_mestra();

// Tests only: replaces the installed key (none: as if never installed).
void trocar_chave_mestra_para_testes(std::optional<std::string> chave);

}  // namespace mercalo::segredos
