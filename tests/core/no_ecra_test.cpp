// Numbers, amounts and counts in sentences as the screens write them, and a
// long text cut to a readable length.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "core/contagem.h"
#include "core/dinheiro.h"
#include "core/unicode.h"

namespace mercalo {
namespace {

TEST(NoEcra, NumerosValoresEContagens) {
  struct Caso {
    int64_t n;
    std::string numero, kz;
  } casos[] = {
      {0, "0", "0,00 Kz"},
      {999, "999", "9,99 Kz"},
      {1000, "1\u00a0000", "10,00 Kz"},
      {300000, "300\u00a0000", "3\u00a0000,00 Kz"},
      {-4560, "\u22124\u00a0560", "\u221245,60 Kz"},
      {-50, "\u221250", "\u22120,50 Kz"},
      {std::numeric_limits<int64_t>::min(), "\u22129\u00a0223\u00a0372\u00a0036\u00a0854\u00a0775\u00a0808",
       "\u221292\u00a0233\u00a0720\u00a0368\u00a0547\u00a0758,08 Kz"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(numero_no_ecra(c.n), c.numero) << c.n;
    EXPECT_EQ(kz_no_ecra(c.n), c.kz) << c.n;
  }
  EXPECT_EQ(contagem_no_ecra(1, "saldo", "saldos"), "1 saldo");
  EXPECT_EQ(contagem_no_ecra(2001, "saldo", "saldos"), "2\u00a0001 saldos");
}

TEST(NoEcra, TextoCortado) {
  EXPECT_EQ(cortado("gatilho", 7), "gatilho");
  EXPECT_EQ(cortado("gatilho", 3), "gat…");
  EXPECT_EQ(cortado("protecção", 7), "protecç…");  // characters, not bytes
  EXPECT_EQ(cortado("", 0), "");
}

}  // namespace
}  // namespace mercalo
