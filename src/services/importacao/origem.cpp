/*
 * Turns loosely typed source values into the text, numbers, dates, booleans and amounts that an
 * import asks for. Each reader goes through `campo_origem`, which picks the first candidate column
 * with a usable value, and then converts by the type found. The choice is made before the
 * conversion: when the chosen value can't be read, later candidates aren't tried. Binary values
 * count as usable there, but the readers give no value for them, or 0 for an amount.
 */
#include "services/importacao/origem.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/dinheiro.h"
#include "core/texto.h"
#include "core/unicode.h"

namespace mercalo::importacao {

namespace {

// A column name of the earlier product in the form rows are keyed by.
std::string chave_coluna(std::string_view nome) { return minusculas_unicode(nome); }

// Whole numbers lose their decimals, so a code stored as the real 5.0 reads "5" and matches the
// same code stored as an integer.
std::string texto_de_real(double v) {
  if (std::isfinite(v) && v == std::trunc(v)) return std::to_string(arredondar_centimos(v));
  // Fixed notation of a double needs at most some 330 characters, so the buffer holds any value.
  char b[400];
  auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed);
  return std::string(b, r.ptr);
}

// Accepts a decimal comma and a leading plus, which from_chars doesn't take: "+12,5" gives 12.5.
// The whole text must be a number, so "12 kg" gives none.
std::optional<double> ler_numero_texto(std::string_view texto) {
  std::string t(aparar_unicode(texto));
  for (char& c : t)
    if (c == ',') c = '.';
  std::string_view s = t;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the range of a double: the nearest infinity, as a parser of
    // decimal text gives it.
    v = s.front() == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  } else if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
    return std::nullopt;
  }
  return v;
}

// The first `n` bytes when the text has them and they end on a character
// boundary, its fifth byte being a hyphen.
std::optional<std::string> prefixo_de_data(const std::optional<std::string>& t, size_t n) {
  if (!t || t->size() < n || (*t)[4] != '-') return std::nullopt;
  // A continuation byte just after the cut means the cut would split a character.
  if (t->size() > n && (static_cast<unsigned char>((*t)[n]) & 0xC0) == 0x80) return std::nullopt;
  return t->substr(0, n);
}

}  // namespace

// The result points into `linha` and is valid only while that row is unchanged.
const ValorOrigem* campo_origem(const LinhaOrigem& linha, Candidatos candidatos) {
  for (std::string_view nome : candidatos) {
    auto it = linha.find(chave_coluna(nome));
    if (it == linha.end()) continue;
    const ValorOrigem& v = it->second;
    if (std::holds_alternative<std::monostate>(v)) continue;
    if (auto* s = std::get_if<std::string>(&v); s && aparar_unicode(*s).empty()) continue;
    return &v;
  }
  return nullptr;
}

std::optional<std::string> texto_origem(const LinhaOrigem& linha, Candidatos candidatos) {
  const ValorOrigem* v = campo_origem(linha, candidatos);
  if (!v) return std::nullopt;
  if (auto* i = std::get_if<int64_t>(v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(v)) return texto_de_real(*d);
  if (auto* s = std::get_if<std::string>(v)) return std::string(aparar_unicode(*s));
  return std::nullopt;
}

std::optional<double> numero_origem(const LinhaOrigem& linha, Candidatos candidatos) {
  const ValorOrigem* v = campo_origem(linha, candidatos);
  if (!v) return std::nullopt;
  if (auto* i = std::get_if<int64_t>(v)) return double(*i);
  if (auto* d = std::get_if<double>(v)) return *d;
  if (auto* s = std::get_if<std::string>(v)) return ler_numero_texto(*s);
  return std::nullopt;
}

// Goes through a double, so integers beyond 2^53 may lose their last digits.
std::optional<int64_t> inteiro_origem(const LinhaOrigem& linha, Candidatos candidatos) {
  auto n = numero_origem(linha, candidatos);
  if (!n) return std::nullopt;
  return arredondar_centimos(*n);
}

std::optional<std::string> data_origem(const LinhaOrigem& linha, Candidatos candidatos) {
  return prefixo_de_data(texto_origem(linha, candidatos), 10);
}

// A text with only a date is shorter than nineteen bytes and gives none; "2021-03-05 10:20:30.5"
// gives "2021-03-05T10:20:30".
std::optional<std::string> data_hora_origem(const LinhaOrigem& linha, Candidatos candidatos) {
  auto r = prefixo_de_data(texto_origem(linha, candidatos), 19);
  if (r)
    for (char& c : *r)
      if (c == ' ') c = 'T';
  return r;
}

// Text outside the list is false, not absent, so "abc" and "0" read alike.
std::optional<bool> logico_origem(const LinhaOrigem& linha, Candidatos candidatos) {
  const ValorOrigem* v = campo_origem(linha, candidatos);
  if (!v) return std::nullopt;
  if (auto* i = std::get_if<int64_t>(v)) return *i != 0;
  if (auto* d = std::get_if<double>(v)) return *d != 0;
  if (auto* s = std::get_if<std::string>(v)) {
    const std::string t = minusculas_unicode(aparar_unicode(*s));
    for (const char* sim : {"1", "s", "y", "sim", "yes", "true", "verdadeiro"})
      if (t == sim) return true;
    return false;
  }
  return std::nullopt;
}

int64_t centimos_origem(const LinhaOrigem& linha, Candidatos candidatos) {
  auto n = numero_origem(linha, candidatos);
  // Rounding absorbs the binary error of the product: 19.99 * 100 falls just below 1999 and still
  // gives 1999. Unreadable text gives 0, like an absent field.
  return n ? arredondar_centimos(*n * 100.0) : 0;
}

}  // namespace mercalo::importacao
