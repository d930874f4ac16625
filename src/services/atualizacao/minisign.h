// minisign public keys and signatures: decoding their written forms and
// checking a package's signature (Ed25519 over the package's BLAKE2b-512
// digest, and the global signature over the signature and trusted comment).
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace mercalo::servicos {

struct ChaveMinisign {
  std::string id;       // 8 bytes
  std::string publica;  // 32-byte Ed25519 public key
};

// Decodes a key as ler_chave_publica leaves it (a key file, or the one-line
// Base64 key); none with a description of the fault in `porque`.
std::optional<ChaveMinisign> decodificar_chave_minisign(std::string_view texto, std::string& porque);

// The trusted comment of a signature that verifies, or the Erro that
// refuses the package: a key or signature that does not decode, or a
// signature that does not verify (the older kind, not prehashed, included).
std::string verificar_assinatura(std::string_view chave, std::string_view assinatura, std::string_view bytes);

}  // namespace mercalo::servicos
