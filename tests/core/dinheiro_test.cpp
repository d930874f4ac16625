/*
 * Pins the money arithmetic and wording on signed 64-bit cents: sums and products that saturate,
 * the text forms of an amount, and the split of a total by weights. Each test walks a local table
 * and streams the row's input into the failure message, so a broken row can be found without a
 * debugger.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/dinheiro.h"

namespace mercalo {
namespace {

// The result is clamped to the limit on the side of the true sign: kMin × -1 would be 2^63, one
// above the maximum, so it gives kMax. 3,037,000,500 squared is 9,223,372,037,000,250,000, just
// past the limit, while kMin × 1 fits and must come back exact.
TEST(Dinheiro, ProdutoSaturado) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
  struct {
    int64_t a, b, r;
  } casos[] = {{50, 1000, 50000}, {-3, 4, -12}, {kMax, 2, kMax}, {kMax, -2, kMin}, {kMin, -1, kMax}, {kMin, 1, kMin},
               {0, kMax, 0}, {3'037'000'500, 3'037'000'500, kMax}};
  for (const auto& c : casos) EXPECT_EQ(produto_saturado(c.a, c.b), c.r) << c.a << " × " << c.b;
}

TEST(Dinheiro, SomaSaturada) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
  struct {
    int64_t a, b, r;
  } casos[] = {{150050, -20000, 130050}, {kMax, 1, kMax}, {kMax - 1, 1, kMax}, {kMin, -1, kMin}, {kMax, kMin, -1},
               {1, kMax, kMax}};
  for (const auto& c : casos) EXPECT_EQ(soma_saturada(c.a, c.b), c.r) << c.a << " + " << c.b;
}

// The sign must survive a whole part of zero, so -5 gives "-0.05". The minimum has no positive
// counterpart in int64_t, so negating it before formatting would overflow.
TEST(Dinheiro, FormatarCentimos) {
  struct {
    int64_t centimos;
    const char* texto;
  } casos[] = {
      {0, "0.00"},
      {5, "0.05"},
      {7, "0.07"},
      {10, "0.10"},
      {100, "1.00"},
      {123456, "1234.56"},
      {1234567, "12345.67"},
      {1150000, "11500.00"},
      {-250, "-2.50"},
      {-5, "-0.05"},
      {-100, "-1.00"},
      {std::numeric_limits<int64_t>::min(), "-92233720368547758.08"},
      {std::numeric_limits<int64_t>::max(), "92233720368547758.07"},
  };
  for (const auto& c : casos) EXPECT_EQ(formatar_centimos(c.centimos), c.texto) << c.centimos;
}

// Amounts in the sentences the screens show are written as the screens write
// them: a no-break space between thousands, a decimal comma, the minus sign.
TEST(Dinheiro, ValorComoNoEcra) {
  struct {
    int64_t centimos;
    const char* texto;
  } casos[] = {
      {0, "0,00"},
      {5, "0,05"},
      {99999, "999,99"},
      {123456, "1\u00a0234,56"},
      {-250, "\u22122,50"},
      {-100000000, "\u22121\u00a0000\u00a0000,00"},
      {kCentimosMaximos, "90\u00a0071\u00a0992\u00a0547\u00a0409,92"},
      {std::numeric_limits<int64_t>::min(), "\u221292\u00a0233\u00a0720\u00a0368\u00a0547\u00a0758,08"},
  };
  for (const auto& c : casos) EXPECT_EQ(valor_no_ecra(c.centimos), c.texto) << c.centimos;
  EXPECT_EQ(valor_kz(-123456), "-1.234,56");  // receipts and e-mails keep their own grouping
}

TEST(Dinheiro, RepartirProporcional) {
  struct {
    int64_t total;
    std::vector<int64_t> pesos;
    // When true, no part may exceed its weight, even if some of the total stays unassigned: 50
    // over {10, 10} would be 25 each, but gives 10 and 10, leaving 30 out.
    bool limitar;
    std::vector<int64_t> partes;
  } casos[] = {
      {100, {1000, 2000}, false, {33, 67}},           // the last takes the remainder
      {100, {1, 1, 1}, false, {33, 33, 34}},
      {2, {3, 1}, true, {2, 0}},                       // round(1.5) = 2, nothing left for the last
      {10, {5, 0, 5}, false, {5, 0, 5}},
      {10, {0, 0}, false, {0, 0}},                     // no weight: nothing is split
      {1000, {9000, 1000}, false, {900, 100}},
      {50, {10, 10}, true, {10, 10}},                  // capped at each weight
  };
  for (const auto& c : casos) EXPECT_EQ(repartir_proporcional(c.total, c.pesos, c.limitar), c.partes) << c.total;
}

}  // namespace
}  // namespace mercalo
