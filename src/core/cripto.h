// Digests and random bytes, through OpenSSL. Bytes travel as std::string.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mercalo {

std::string sha256(std::string_view dados);
std::string sha384(std::string_view dados);
// SHA-256 of a whole file, read in blocks; none when it cannot be read.
std::optional<std::string> sha256_do_ficheiro(const std::filesystem::path& caminho);
// BLAKE2b with a 64-byte digest.
std::string blake2b512(std::string_view dados);
// Whether a 64-byte Ed25519 signature of the message verifies with the
// 32-byte public key; a key or signature of another size is simply false.
bool ed25519_verificar(std::string_view publica, std::string_view assinatura, std::string_view mensagem);
// Random bytes from the system generator; throws when it cannot give them.
std::string bytes_aleatorios(size_t n);
// HMAC-SHA256 of the data under the key (32 raw bytes).
std::string hmac_sha256(std::string_view chave, std::string_view dados);
// Appends n characters drawn evenly from A-Z, a-z and 0-9 with the system
// generator (access keys, webhook secrets).
void texto_aleatorio(size_t n, std::string& destino);

// PBKDF2 with HMAC-SHA-256: `tamanho` bytes from the password and the salt.
std::string pbkdf2_sha256(std::string_view senha, std::string_view sal, int iteracoes, size_t tamanho);

// AES-256-GCM with a 12-byte nonce and a 16-byte tag. Sealing gives the
// ciphertext followed by the tag; opening takes that and gives the plaintext,
// or none when the tag does not match (another key, nonce or associated data,
// or altered bytes). A key or nonce of the wrong size, or a cipher that
// cannot run, is an internal fault (an Erro).
inline constexpr size_t kNonceAesGcm = 12;
inline constexpr size_t kTagAesGcm = 16;
std::string aes256gcm_selar(std::string_view chave, std::string_view nonce, std::string_view associados,
                            std::string_view claro);
std::optional<std::string> aes256gcm_abrir(std::string_view chave, std::string_view nonce,
                                           std::string_view associados, std::string_view selado);

}  // namespace mercalo
