// Digests and random bytes, through OpenSSL. Bytes travel as std::string.
#pragma once
#include <string>
#include <string_view>

namespace mercalo {

std::string sha256(std::string_view dados);
std::string sha384(std::string_view dados);
// Random bytes from the system generator; throws when it cannot give them.
std::string bytes_aleatorios(size_t n);

}  // namespace mercalo
