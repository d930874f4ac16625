// The enciphered backup copy (".mcc"): "MCCOPIA1", a 16-byte salt, a 12-byte
// nonce, the AES-256-GCM ciphertext of the whole plain copy and its 16-byte
// tag; the key is PBKDF2-HMAC-SHA256 of the password (100,000 iterations) and
// the magic is the associated data. A file is 52 bytes longer than its copy.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace mercalo::servicos {

// The bytes of a complete enciphered file; fresh salt and nonce every time.
std::string cifrar_copia(std::string_view claro, std::string_view senha);
// The plain copy; fails with "O ficheiro não é uma cópia cifrada do Mercalo."
// or "Senha errada (ou cópia danificada).".
std::string decifrar_copia(std::string_view ficheiro, std::string_view senha);
// Whether the file's first 8 bytes are the magic (false when unreadable).
bool e_copia_cifrada(const std::filesystem::path& caminho);

}  // namespace mercalo::servicos
