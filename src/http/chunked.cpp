#include "http/chunked.h"

#include <cstdint>
#include <optional>

#include "core/erro.h"
#include "core/texto.h"

namespace mercalo {

namespace {

[[noreturn]] void truncada() { throw erro_msg("Resposta HTTP truncada."); }
[[noreturn]] void invalida() { throw erro_msg("Resposta HTTP inválida."); }

// A chunk's size line: cut at ";" (extensions), trimmed, hexadecimal with an
// optional leading "+", at most the width of a 64-bit number.
uint64_t tamanho_do_pedaco(std::string_view linha) {
  linha = aparar(linha.substr(0, linha.find(';')));
  if (!linha.empty() && linha.front() == '+') linha.remove_prefix(1);
  if (linha.empty() || linha.size() > 16) invalida();
  uint64_t n = 0;
  for (char c : linha) {
    unsigned d;
    if (c >= '0' && c <= '9') d = unsigned(c - '0');
    else if (c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
    else invalida();
    n = n * 16 + d;
  }
  return n;
}

struct Pedaco {
  size_t dados;      // position of the chunk's data
  uint64_t tamanho;  // 0 for the last chunk
};

// Reads the size line at `pos`; none when its CR LF has not arrived yet.
std::optional<Pedaco> ler_pedaco(std::string_view b, size_t pos) {
  size_t fim = b.find("\r\n", pos);
  if (fim == std::string_view::npos) return std::nullopt;
  return Pedaco{fim + 2, tamanho_do_pedaco(b.substr(pos, fim - pos))};
}

// Whether the chunk's data and the CR LF after them have arrived; a chunk
// whose data are not followed by CR LF announced a wrong size.
bool pedaco_inteiro(std::string_view b, const Pedaco& p) {
  if (p.tamanho > b.size() - p.dados || b.size() - p.dados - p.tamanho < 2) return false;
  if (b.substr(p.dados + p.tamanho, 2) != "\r\n") invalida();
  return true;
}

}  // namespace

std::string descodificar_chunked(std::string_view b) {
  std::string corpo;
  size_t pos = 0;
  while (true) {
    auto p = ler_pedaco(b, pos);
    if (!p) truncada();
    if (p->tamanho == 0) return corpo;
    if (!pedaco_inteiro(b, *p)) truncada();
    corpo.append(b.substr(p->dados, p->tamanho));
    pos = p->dados + p->tamanho + 2;
  }
}

bool SeguidorChunked::completo(std::string_view b) {
  while (!no_fim_) {
    auto p = ler_pedaco(b, pos_);
    if (!p) return false;
    if (p->tamanho == 0) {
      no_fim_ = true;
      pos_ = p->dados;
      break;
    }
    if (!pedaco_inteiro(b, *p)) return false;
    pos_ = p->dados + p->tamanho + 2;
  }
  // Trailers: none (an empty line at once) or header lines ended by an empty line.
  if (b.substr(pos_, 2) == "\r\n") return true;
  return b.find("\r\n\r\n", pos_) != std::string_view::npos;
}

}  // namespace mercalo
