// Reading an export file line by line: its bytes as stored or through a gzip
// decoder (one member, trailer checked), and a buffered line reader on top.
#pragma once
#include <cstddef>
#include <cstdint>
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

// The longest line an export file may hold, its LF included: a record with
// its photos fits many times over.
inline constexpr size_t kLinhaExportacaoMaxima = size_t(16) << 20;

// Lines up to and including their LF (the last one may lack it), through a
// 64 KiB buffer; a line is held whole up to `maximo` bytes, and a longer one
// is refused (Erro) as soon as the limit is passed, with its line number:
// "O ficheiro tem uma linha com mais de 16 MB (linha 2): não pode ser importado.".
class LeitorLinhas {
 public:
  explicit LeitorLinhas(FonteBytes& fonte, size_t maximo = kLinhaExportacaoMaxima);
  // The next line, valid until the next call; false at the end of input.
  bool proxima(std::string_view& linha);

 private:
  bool encher();
  void limitar(size_t comprimento) const;
  FonteBytes& fonte_;
  size_t maximo_;
  std::string buffer_;
  size_t inicio_ = 0, fim_ = 0;
  std::string longa_;
  bool acabou_ = false;
  uint64_t numero_ = 0;  // of the line being read, from 1
};

// Whether the bytes are well-formed UTF-8.
bool utf8_valido(std::string_view bytes);

// The line without U+FEFF at its start and white space at its end.
std::string_view aparar_linha_indice(std::string_view linha);
// The line without white space at its end.
std::string_view aparar_fim(std::string_view linha);

}  // namespace mercalo::importacao
