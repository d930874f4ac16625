// The embedded front-end files: each a path from the web root and the file's
// bytes as one brotli stream, with the plain size. Generated at build time.
#pragma once
#include <cstddef>
#include <span>
#include <string_view>

namespace mercalo::web {

struct EntradaWeb {
  std::string_view caminho;  // "/index.html", "/assets/index-….js"
  std::string_view brotli;
  size_t tamanho;  // bytes once decompressed
};

std::span<const EntradaWeb> tabela_web();

}  // namespace mercalo::web
