/*
 * Turns the raw head of an HTTP message into a first line and trimmed headers, and answers
 * questions about them. ler_cabeca builds the list that cabecalho searches and enquadramento
 * reduces to body framing. Nothing is kept between calls, and malformed numbers come back as an
 * empty optional instead of an exception.
 */
#include "http/mensagem.h"

#include <limits>

#include "core/texto.h"
#include "core/unicode.h"

namespace mercalo {

bool iguais_sem_caixa(std::string_view a, std::string_view b) {
  return a.size() == b.size() && minusculas_ascii(a) == minusculas_ascii(b);
}

std::vector<std::string_view> palavras(std::string_view linha) {
  std::vector<std::string_view> r;
  size_t i = 0;
  while (i < linha.size()) {
    while (i < linha.size() && (linha[i] == ' ' || linha[i] == '\t')) ++i;
    size_t j = i;
    while (j < linha.size() && linha[j] != ' ' && linha[j] != '\t') ++j;
    // The words are views into linha, so its text must outlive the result.
    if (j > i) r.push_back(linha.substr(i, j - i));
    i = j;
  }
  return r;
}

std::optional<uint64_t> ler_decimal(std::string_view t, uint64_t maximo) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    unsigned d = unsigned(c - '0');
    // Tested before multiplying, so n can't overflow: with maximo 65535 and n 6553, a digit 5
    // passes (65530 / 10 = 6553) but 6 is refused (65529 / 10 = 6552).
    if (n > (maximo - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

std::optional<std::string> cabecalho(const CabecalhosHttp& lista, std::string_view nome) {
  for (const auto& c : lista)
    if (iguais_sem_caixa(c.nome, nome)) return c.valor;
  return std::nullopt;
}

CabecaHttp ler_cabeca(std::string_view bruta) {
  std::string texto = utf8_substituido(bruta);
  std::string_view resto = texto;
  CabecaHttp r;
  bool primeira = true;
  while (true) {
    size_t fim = resto.find("\r\n");
    std::string_view linha = resto.substr(0, fim);
    if (primeira) {
      r.primeira_linha = std::string(linha);
      primeira = false;
    } else if (size_t dp = linha.find(':'); dp != std::string_view::npos) {
      // Only the first colon splits, so "Host: a:80" keeps "a:80" as its value.
      r.cabecalhos.push_back({std::string(aparar(linha.substr(0, dp))), std::string(aparar(linha.substr(dp + 1)))});
    }
    if (fim == std::string_view::npos) break;
    resto.remove_prefix(fim + 2);
  }
  return r;
}

EnquadramentoHttp enquadramento(const CabecalhosHttp& cabecalhos) {
  EnquadramentoHttp e;
  for (const auto& c : cabecalhos) {
    std::string nome = minusculas_ascii(c.nome);
    // The last Content-Length wins, and an unreadable one resets tamanho to none; tratar_cabeca
    // counts repeats itself.
    if (nome == "content-length")
      e.tamanho = ler_decimal(c.valor, std::numeric_limits<uint64_t>::max());
    else if (nome == "transfer-encoding" && minusculas_ascii(c.valor).find("chunked") != std::string::npos)
      e.chunked = true;
  }
  return e;
}

}  // namespace mercalo
