// Digests and random bytes, through OpenSSL. Bytes travel as std::string.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace mercalo {

std::string sha256(std::string_view dados);
std::string sha384(std::string_view dados);
// Random bytes from the system generator; throws when it cannot give them.
std::string bytes_aleatorios(size_t n);

// PBKDF2 with HMAC-SHA-256: `n` bytes of key from a password and a salt.
std::string pbkdf2_sha256(std::string_view senha, std::string_view sal, int iteracoes, size_t n);

// AES-256-GCM with a 12-byte nonce, the given associated data and a 16-byte
// tag. Enciphering gives ciphertext followed by the tag; deciphering takes
// that form and gives none when the tag does not verify. A failure of the
// cipher itself throws.
std::string aes256gcm_cifrar(std::string_view chave, std::string_view nonce, std::string_view associados,
                             std::string_view claro);
std::optional<std::string> aes256gcm_decifrar(std::string_view chave, std::string_view nonce,
                                              std::string_view associados, std::string_view cifrado_e_tag);

}  // namespace mercalo
