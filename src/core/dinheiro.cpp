/*
 * Checks, adds, splits and writes amounts held as whole cêntimos. The checking functions return
 * the accepted value or throw the caller's sentence, so they can wrap an expression in place. The
 * grouped forms share one formatter and differ in their separator and minus sign.
 */
#include "core/dinheiro.h"

#include <algorithm>
#include <cstdio>

#include "core/erro.h"

namespace mercalo {

int64_t exigir_centimos(int64_t valor, std::string_view frase) {
  if (!centimos_dentro(valor)) throw erro_msg(frase);
  return valor;
}

int64_t centimos_verificados(double valor, std::string_view frase) {
  const double r = std::round(valor);
  // Written as a negated "within" because a comparison with NaN is false: this way NaN is refused
  // along with the infinities, before a cast that would be undefined for them.
  if (!(std::abs(r) <= double(kCentimosMaximos))) throw erro_msg(frase);
  return static_cast<int64_t>(r);
}

int64_t somar_centimos(int64_t a, int64_t b, std::string_view frase) {
  int64_t r;
  // The overflow test comes first, since a wrapped sum could fall back inside the bounds.
  if (__builtin_add_overflow(a, b, &r) || !centimos_dentro(r)) throw erro_msg(frase);
  return r;
}

double exigir_quantidade(double quantidade, std::string_view frase) {
  if (!(std::abs(quantidade) <= kQuantidadeMaxima)) throw erro_msg(frase);
  return quantidade;
}

std::string formatar_centimos(int64_t centimos) {
  // The magnitude as unsigned, so that the smallest int64 has one too.
  uint64_t m = centimos < 0 ? uint64_t(0) - uint64_t(centimos) : uint64_t(centimos);
  std::string r = centimos < 0 ? "-" : "";
  r += std::to_string(m / 100);
  r += '.';
  r += char('0' + (m % 100) / 10);
  r += char('0' + m % 10);
  return r;
}

// Weights 1, 1, 1 split 100 into 33, 33 and 34, the last taking the remainder so that nothing is
// lost to rounding. With limitar_ao_peso the parts may add up to less than the total: 10 over
// weights 3 and 4 gives 3 and 4, and 3 stay unassigned.
std::vector<int64_t> repartir_proporcional(int64_t total, std::span<const int64_t> pesos, bool limitar_ao_peso) {
  std::vector<int64_t> partes(pesos.size(), 0);
  double soma = 0;
  for (int64_t p : pesos) soma += double(p);
  if (pesos.empty() || soma < 1) return partes;
  int64_t resto = total;
  for (size_t i = 0; i < pesos.size(); ++i) {
    int64_t parte = i + 1 < pesos.size() ? arredondar_centimos(double(total) * double(pesos[i]) / soma) : resto;
    // Rounding up can use the total early: 2 over four equal weights gives 0.5 each, rounded to 1,
    // 1, and then this cap leaves 0 and 0.
    parte = std::min(parte, resto);
    if (limitar_ao_peso) parte = std::min(parte, pesos[i]);
    partes[i] = parte;
    resto -= parte;
  }
  return partes;
}

namespace {

// The digits of `n` grouped in threes by `separador`.
std::string digitos_agrupados(uint64_t n, std::string_view separador) {
  const std::string digitos = std::to_string(n);
  std::string r;
  for (size_t i = 0; i < digitos.size(); ++i) {
    // A separator goes where the digits still to write are a multiple of three: in 1234567, before
    // the 2 and before the 5.
    if (i > 0 && (digitos.size() - i) % 3 == 0) r += separador;
    r += digitos[i];
  }
  return r;
}

uint64_t absoluto(int64_t n) { return n < 0 ? 0 - uint64_t(n) : uint64_t(n); }

// Kwanzas grouped in threes by `separador`, "," and two cent digits, with
// `menos` before a negative amount.
std::string kwanzas_agrupados(int64_t centimos, std::string_view separador, std::string_view menos) {
  const uint64_t a = absoluto(centimos);
  std::string r(centimos < 0 ? menos : "");
  r += digitos_agrupados(a / 100, separador);
  const unsigned cent = unsigned(a % 100);
  r += ',';
  r += char('0' + cent / 10);
  r += char('0' + cent % 10);
  return r;
}

}  // namespace

std::string valor_kz(int64_t centimos) { return kwanzas_agrupados(centimos, ".", "-"); }

std::string valor_no_ecra(int64_t centimos) { return kwanzas_agrupados(centimos, "\u00a0", "\u2212"); }

std::string kz_no_ecra(int64_t centimos) { return valor_no_ecra(centimos) + " Kz"; }

std::string numero_no_ecra(int64_t n) { return (n < 0 ? "\u2212" : "") + digitos_agrupados(absoluto(n), "\u00a0"); }

// The fixed three decimals guarantee a point, which stops the removal of zeros before the whole
// part: 100 becomes "100.000", then "100.", then "100".
std::string quantidade_texto(double valor) {
  char b[64];
  std::snprintf(b, sizeof b, "%.3f", valor);
  std::string r(b);
  while (!r.empty() && r.back() == '0') r.pop_back();
  if (!r.empty() && r.back() == '.') r.pop_back();
  for (char& c : r)
    if (c == '.') c = ',';
  return r;
}

}  // namespace mercalo
