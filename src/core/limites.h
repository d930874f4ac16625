// The bounds of every number a call stores: amounts, rates and quantities.
// One rule per kind, declared once on the field where the call's arguments
// are read (`entre` in rpc/decodificador.h) or, for the few arguments read by
// hand, checked with exigir_limite. A number past its bounds, or one that is
// not finite, is refused before anything is done with it:
// "Valor inválido em valor inicial: entre 0,00 e 90 071 992 547 409,92 Kz."
// (amounts as the screens write them, valor_no_ecra).
//
// Why the sums cannot overflow: every stored amount is within
// ±kCentimosMaximos (2^53 cêntimos), so any 1024 of them add up inside int64,
// and a sum the size of one document, voucher or payslip is kept within the
// same bound (somar_centimos). The totals that may run over many more rows
// (reports, balances, the till's expected cash) add with saturation: the SQL
// aggregate soma_saturada(x) on every connection and soma_saturada /
// subtracao_saturada in code, so even a row written before these bounds
// existed gives a total at the end of the range, never an error.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/dinheiro.h"

namespace mercalo {

enum class Unidade : uint8_t {
  Centimos,     // bounds shown as kwanzas: "entre 0,00 e 90 071 992 547 409,92 Kz"
  Percentagem,  // "entre 0 e 100 %"
  Numero,       // "entre 0 e 1000000000"
};

struct Limite {
  double minimo;
  double maximo;
  Unidade unidade;
  // Quantities: the smallest magnitude the system keeps (three decimals); a
  // value that is not zero and smaller than it is refused. 0: no such floor.
  double menor = 0;
};

// An amount in cêntimos, of either sign (the caller still says which sign it takes).
inline constexpr Limite kMontante{-double(kCentimosMaximos), double(kCentimosMaximos), Unidade::Centimos};
// An amount that is never below zero: prices, salaries, opening cash.
inline constexpr Limite kMontantePositivo{0, double(kCentimosMaximos), Unidade::Centimos};
// A percentage of an amount: VAT, discounts, commissions, rates of a table.
inline constexpr Limite kPercentagem{0, 100, Unidade::Percentagem};
// Kwanzas per unit of a foreign currency: written with six decimals (SAF-T
// `ExchangeRate`), and a billion keeps all of them exact in a double.
inline constexpr Limite kCambio{0, 1e9, Unidade::Numero};
// A quantity of an article, of either sign, kept to three decimals.
inline constexpr double kQuantidadeMinima = 0.001;
inline constexpr Limite kQuantidade{-kQuantidadeMaxima, kQuantidadeMaxima, Unidade::Numero, kQuantidadeMinima};
// A count or a quantity that is not of an article (points, hours, parcels):
// the quantity bounds without the floor.
inline constexpr Limite kContagem{-kQuantidadeMaxima, kQuantidadeMaxima, Unidade::Numero};

// `valor` when it is within `limite`; otherwise throws the sentence naming
// `campo` (a key: "valor_inicial" is shown as "valor inicial").
int64_t exigir_limite(int64_t valor, const Limite& limite, std::string_view campo);
double exigir_limite(double valor, const Limite& limite, std::string_view campo);

// a − b, or the nearest end of the int64 range when the difference leaves it.
inline int64_t subtracao_saturada(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  return b > 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

}  // namespace mercalo
