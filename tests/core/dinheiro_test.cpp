#include <gtest/gtest.h>

#include <limits>

#include "core/dinheiro.h"

namespace mercalo {
namespace {

TEST(Dinheiro, ProdutoSaturado) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
  struct {
    int64_t a, b, r;
  } casos[] = {{50, 1000, 50000}, {-3, 4, -12}, {kMax, 2, kMax}, {kMax, -2, kMin}, {kMin, -1, kMax}, {kMin, 1, kMin},
               {0, kMax, 0}, {3'037'000'500, 3'037'000'500, kMax}};
  for (const auto& c : casos) EXPECT_EQ(produto_saturado(c.a, c.b), c.r) << c.a << " × " << c.b;
}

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

}  // namespace
}  // namespace mercalo
