// Money is int64 cêntimos of kwanza. One rounding rule serves every area:
// half away from zero.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mercalo {

// Rounds a real amount of cêntimos to whole cêntimos, half away from zero.
// NaN gives 0; a value beyond the int64 range gives the nearest end of it.
inline int64_t arredondar_centimos(double valor) {
  if (std::isnan(valor)) return 0;
  const double r = std::round(valor);
  if (r >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (r < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

// a + b, or the nearest end of the int64 range when the sum leaves it
// (totals of amounts read from outside).
inline int64_t soma_saturada(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

// a × b, or the nearest end of the int64 range when the product leaves it
// (an amount times a count, a balance times a unit value).
inline int64_t produto_saturado(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_mul_overflow(a, b, &r)) return r;
  return (a < 0) == (b < 0) ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// What is written and signed stays within these bounds: an amount, and every
// sum of amounts, within ±kCentimosMaximos cêntimos (2^53, some 90 million
// million kwanzas: exact as a double, and a thousand of them still add up
// inside int64); a quantity within ±kQuantidadeMaxima. A number past them, or
// one that is not finite, is refused before anything is written, with the
// caller's sentence naming the line or field ("Quantidade inválida na linha 2.").
inline constexpr int64_t kCentimosMaximos = int64_t(1) << 53;
inline constexpr double kQuantidadeMaxima = 1e12;

inline bool centimos_dentro(int64_t v) { return v >= -kCentimosMaximos && v <= kCentimosMaximos; }

// `valor` when it is within the bounds; otherwise throws `frase`.
int64_t exigir_centimos(int64_t valor, std::string_view frase);
// A real amount rounded by arredondar_centimos, refused with `frase` when it
// is not finite or rounds beyond the bounds.
int64_t centimos_verificados(double valor, std::string_view frase);
// a + b, refused with `frase` when the sum leaves the bounds.
int64_t somar_centimos(int64_t a, int64_t b, std::string_view frase);
// `quantidade` when it is finite and within ±kQuantidadeMaxima; otherwise throws `frase`.
double exigir_quantidade(double quantidade, std::string_view frase);

// Cêntimos as "[-]units.cc": no grouping, always two decimals (0 gives
// "0.00", -250 gives "-2.50"). The form of signed texts and of the SAF-T files.
std::string formatar_centimos(int64_t centimos);
// Cêntimos as a person reads them, "[-]1.234,56": kwanzas grouped by "." in
// threes, "," and two cent digits; no currency sign.
std::string valor_kz(int64_t centimos);
// Cêntimos as every screen writes them, "1 234,56": kwanzas grouped in threes
// by a no-break space, "," and two cent digits, "−" (the minus sign, U+2212)
// before a negative amount; no currency sign. The form of the sentences the
// screens show.
std::string valor_no_ecra(int64_t centimos);
// The same with the currency, "1 234,56 Kz", as the screens write an amount.
std::string kz_no_ecra(int64_t centimos);
// A whole number as the screens write it, "1 996": grouped in threes by a
// no-break space, "−" before a negative one.
std::string numero_no_ecra(int64_t n);
// Three decimals at most, trailing zeros dropped, a decimal comma: 2, 1,5, 0,125.
std::string quantidade_texto(double valor);

// Splits `total` cêntimos in proportion to the weights: every element but the
// last takes round(total × weight ÷ sum of weights), the last what remains;
// each share is capped at what remains and, when `limitar_ao_peso`, at its
// own weight. A sum of weights below 1 gives every element 0.
std::vector<int64_t> repartir_proporcional(int64_t total, std::span<const int64_t> pesos, bool limitar_ao_peso = false);

}  // namespace mercalo
