// gzip compression (zlib, default level).
#pragma once
#include <string>
#include <string_view>

namespace mercalo {

// The gzip stream of the bytes; empty when the encoder fails.
std::string comprimir_gzip(std::string_view bytes);

}  // namespace mercalo
