// Standard Base64 (RFC 4648, "+/" alphabet, "=" padding).
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace mercalo {

std::string base64_codificar(std::string_view bytes);
// Strict: the padding and the unused bits must be exactly as the encoder
// writes them; anything else gives none.
std::optional<std::string> base64_decodificar(std::string_view texto);

// Base64url without padding (RFC 4648 section 5), the form of JWS segments.
std::string base64url_codificar(std::string_view bytes);
// Its inverse; none for a text that the encoder would not write.
std::optional<std::string> base64url_decodificar(std::string_view texto);

}  // namespace mercalo
