/*
 * Reads bytes from a descriptor, plain or through zlib, and cuts them into lines, with helpers
 * that check UTF-8 and trim what was read. The reader pulls blocks from its byte source only when
 * its buffer is used up, and hands out views either into that buffer or into a side string for
 * lines that cross a block. Sources return 0 only at the end (or when asked for no bytes), which
 * is what lets the reader stop.
 */
#include "services/importacao/leitor_linhas.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "core/erro.h"
#include "core/unicode.h"

namespace mercalo::importacao {

namespace {

constexpr size_t kBufferLinhas = 64 * 1024;
constexpr size_t kBufferGzip = 32 * 1024;

// May return fewer bytes than asked; a read interrupted by a signal is repeated instead of
// reported.
size_t ler_descritor(int fd, char* destino, size_t n) {
  for (;;) {
    ssize_t r = ::read(fd, destino, n);
    if (r >= 0) return size_t(r);
    if (errno == EINTR) continue;
    throw std::runtime_error(std::system_category().message(errno));
  }
}

class BytesDescritor : public FonteBytes {
 public:
  explicit BytesDescritor(int fd) : fd_(fd) {}
  size_t ler(char* destino, size_t n) override { return ler_descritor(fd_, destino, n); }

 private:
  int fd_;
};

class BytesGzip : public FonteBytes {
 public:
  explicit BytesGzip(int fd) : fd_(fd), entrada_(kBufferGzip, '\0') {
    std::memset(&z_, 0, sizeof z_);
    // Adding 16 to the window bits makes zlib accept only the gzip format and check its trailer.
    if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) throw std::runtime_error("falha ao iniciar o descompressor gzip");
  }
  ~BytesGzip() override { inflateEnd(&z_); }

  size_t ler(char* destino, size_t n) override {
    // An error found while decoding bytes already handed out comes on the
    // next read, after those bytes.
    if (!erro_.empty()) throw std::runtime_error(erro_);
    // Once the member has ended, whatever follows it in the file is ignored.
    if (fim_membro_ || n == 0) return 0;
    z_.next_out = reinterpret_cast<Bytef*>(destino);
    z_.avail_out = uInt(n);
    // Loops until at least one byte comes out, because returning 0 would be taken as the end of
    // the data.
    while (z_.avail_out == n) {
      if (z_.avail_in == 0) {
        size_t lidos = ler_descritor(fd_, entrada_.data(), entrada_.size());
        if (lidos == 0) throw std::runtime_error("fim inesperado do fluxo gzip (ficheiro cortado)");
        z_.next_in = reinterpret_cast<Bytef*>(entrada_.data());
        z_.avail_in = uInt(lidos);
      }
      int r = inflate(&z_, Z_NO_FLUSH);
      if (r == Z_STREAM_END) {
        fim_membro_ = true;
        break;
      }
      // zlib could make no progress with the input it had; this isn't damage, and the loop goes on
      // to read more.
      if (r == Z_BUF_ERROR) continue;
      if (r != Z_OK) {
        // The reason is kept for the next call when bytes were already produced, and thrown at
        // once when none were.
        erro_ = std::string("fluxo gzip danificado: ") + (z_.msg ? z_.msg : zError(r));
        if (z_.avail_out == n) throw std::runtime_error(erro_);
        break;
      }
    }
    return n - z_.avail_out;
  }

 private:
  int fd_;
  std::string entrada_;
  z_stream z_;
  bool fim_membro_ = false;
  std::string erro_;
};

bool espaco_ascii(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::unique_ptr<FonteBytes> bytes_do_descritor(int fd) { return std::make_unique<BytesDescritor>(fd); }
std::unique_ptr<FonteBytes> bytes_gzip(int fd) { return std::make_unique<BytesGzip>(fd); }

LeitorLinhas::LeitorLinhas(FonteBytes& fonte, size_t maximo)
    : fonte_(fonte), maximo_(maximo), buffer_(kBufferLinhas, '\0') {}

// Called only when the buffer is used up, since it overwrites it. After the end has been seen the
// source isn't read again.
bool LeitorLinhas::encher() {
  if (acabou_) return false;
  inicio_ = 0;
  fim_ = fonte_.ler(buffer_.data(), buffer_.size());
  if (fim_ == 0) acabou_ = true;
  return fim_ > 0;
}

void LeitorLinhas::limitar(size_t comprimento) const {
  if (comprimento <= maximo_) return;
  // Limits of at least 1 MiB are shown in whole MB (16 << 20 gives 16), smaller ones in bytes.
  const size_t mb = maximo_ >> 20;
  throw erro_msg("O ficheiro tem uma linha com mais de " +
                 (mb ? std::to_string(mb) + " MB" : std::to_string(maximo_) + " bytes") + " (linha " +
                 std::to_string(numero_) + "): não pode ser importado.");
}

// Clearing `longa_` and refilling the buffer are what invalidate the previous line's view.
bool LeitorLinhas::proxima(std::string_view& linha) {
  longa_.clear();
  ++numero_;
  for (;;) {
    // At the end of input, text gathered so far is a last line without LF.
    if (inicio_ == fim_ && !encher()) {
      if (longa_.empty()) return false;
      linha = longa_;
      return true;
    }
    const char* p = buffer_.data() + inicio_;
    const void* lf = std::memchr(p, '\n', fim_ - inicio_);
    if (lf) {
      const size_t n = size_t(static_cast<const char*>(lf) - p) + 1;
      limitar(longa_.size() + n);
      inicio_ += n;
      // A line wholly inside the buffer is returned without copying; only one begun in an earlier
      // block is assembled in `longa_`.
      if (longa_.empty()) {
        linha = std::string_view(p, n);
      } else {
        longa_.append(p, n);
        linha = longa_;
      }
      return true;
    }
    // Checked before appending, so `longa_` never grows past the limit.
    limitar(longa_.size() + (fim_ - inicio_));
    longa_.append(p, fim_ - inicio_);
    inicio_ = fim_;
  }
}

bool utf8_valido(std::string_view s) {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    // Plain ASCII goes eight bytes at a time.
    if (i + 8 <= n) {
      uint64_t bloco;
      std::memcpy(&bloco, b + i, 8);
      // A set high bit in any of the eight bytes means a non-ASCII character, left to the
      // step-by-step check.
      if ((bloco & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char c = b[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    // C0 and C1 could only begin overlong forms, and bytes above F4 would pass U+10FFFF. For C3
    // A9, the lead gives 3 and the next byte makes it (3 << 6) | 0x29 = 0xE9.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((b[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    // Refuses overlong forms, surrogates and values beyond U+10FFFF that the lead byte alone lets
    // through.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

std::string_view aparar_fim(std::string_view linha) {
  for (;;) {
    if (linha.empty()) return linha;
    const unsigned char u = static_cast<unsigned char>(linha.back());
    if (u < 0x80) {
      if (!espaco_ascii(linha.back())) return linha;
      linha.remove_suffix(1);
      continue;
    }
    // A character of several bytes: find where it begins.
    size_t ini = linha.size() - 1;
    while (ini > 0 && (static_cast<unsigned char>(linha[ini]) & 0xC0) == 0x80 && linha.size() - ini < 4) --ini;
    // The walk back stops after four bytes, the longest UTF-8 character. For the em space E2 80 83
    // it lands on E2, and `n` should come out as 3.
    size_t n = 0;
    const char32_t c = ler_caracter_utf8(linha, ini, n);
    // If the decoded character doesn't end exactly at the end of the line, the tail is left as it
    // is.
    if (ini + n != linha.size() || !espaco_unicode(c)) return linha;
    linha.remove_suffix(n);
  }
}

// Removes repeated marks too, not just the first.
std::string_view aparar_linha_indice(std::string_view linha) {
  while (linha.size() >= 3 && linha.substr(0, 3) == "\xEF\xBB\xBF") linha.remove_prefix(3);
  return aparar_fim(linha);
}

}  // namespace mercalo::importacao
