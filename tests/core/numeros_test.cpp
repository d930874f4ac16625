/*
 * Checks how doubles become whole cents and how they are written in short decimal text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/dinheiro.h"
#include "core/texto.h"

namespace mercalo {
namespace {

// The input is already in cents, so 877.19 gives 877. Halves move away from zero (-2.5 gives -3),
// NaN gives 0, and values out of range, infinity included, stop at the int64_t limits.
TEST(Dinheiro, ArredondaMetadesParaLongeDoZeroESatura) {
  struct Caso {
    double valor;
    int64_t centimos;
  } casos[] = {
      {877.19, 877},   {1140.0, 1140},  {2.5, 3},  {-2.5, -3}, {0.49999, 0}, {-0.5, -1},
      {NAN, 0},        {1e300, std::numeric_limits<int64_t>::max()},
      {-1e300, std::numeric_limits<int64_t>::min()}, {INFINITY, std::numeric_limits<int64_t>::max()},
  };
  for (const auto& c : casos) EXPECT_EQ(arredondar_centimos(c.valor), c.centimos) << c.valor;
}

TEST(Texto, NumeroCurtoEmMensagens) {
  struct Caso {
    double valor;
    const char* curto;
  } casos[] = {
      {3.0, "3"}, {2.5, "2.5"}, {0.1, "0.1"}, {0.1234, "0.1234"}, {10.0, "10"}, {-4.0, "-4"},
      {1e21, "1000000000000000000000"}, {2.0000000001, "2.0000000001"},
  };
  for (const auto& c : casos) EXPECT_EQ(decimal_curto(c.valor), c.curto) << c.valor;
}

}  // namespace
}  // namespace mercalo
