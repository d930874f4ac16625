// Reading an export file line by line: its bytes as stored or through a gzip
// decoder (one member, trailer checked), and a buffered line reader on top.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace mercalo::importacao {

// A stream of bytes; `ler` gives 0 at the end and throws std::runtime_error
// with the reason on a read or decoding error.
class FonteBytes {
 public:
  virtual ~FonteBytes() = default;
  virtual size_t ler(char* destino, size_t n) = 0;
};

// The bytes of an open descriptor (not closed here).
std::unique_ptr<FonteBytes> bytes_do_descritor(int fd);
// The decompressed bytes of one gzip member read from the descriptor.
std::unique_ptr<FonteBytes> bytes_gzip(int fd);

// Lines up to and including their LF (the last one may lack it), through a
// 64 KiB buffer; a line of any length is held whole.
class LeitorLinhas {
 public:
  explicit LeitorLinhas(FonteBytes& fonte);
  // The next line, valid until the next call; false at the end of input.
  bool proxima(std::string_view& linha);

 private:
  bool encher();
  FonteBytes& fonte_;
  std::string buffer_;
  size_t inicio_ = 0, fim_ = 0;
  std::string longa_;
  bool acabou_ = false;
};

// Whether the bytes are well-formed UTF-8.
bool utf8_valido(std::string_view bytes);

// The line without U+FEFF at its start and white space at its end.
std::string_view aparar_linha_indice(std::string_view linha);
// The line without white space at its end.
std::string_view aparar_fim(std::string_view linha);

}  // namespace mercalo::importacao
