#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/dinheiro.h"
#include "core/texto.h"

namespace mercalo {
namespace {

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

TEST(Texto, NumerosEmMensagens) {
  struct Caso {
    double valor;
    const char* curto;
    const char* tres_casas;
  } casos[] = {
      {3.0, "3", "3"},         {2.5, "2.5", "2.5"},   {0.1, "0.1", "0.1"},       {0.1234, "0.1234", "0.123"},
      {10.0, "10", "10"},      {-4.0, "-4", "-4"},    {1e21, "1000000000000000000000", "1000000000000000000000"},
      {0.0005, "0.0005", "0.001"}, {0.0625, "0.0625", "0.062"}, {0.1875, "0.1875", "0.188"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(decimal_curto(c.valor), c.curto) << c.valor;
    EXPECT_EQ(decimal_texto(c.valor), c.tres_casas) << c.valor;
  }
}

TEST(Texto, AparaEspacosUnicodeEContaCaracteres) {
  EXPECT_EQ(aparar_unicode("\u00a0\u3000 Leite\t\u2003"), "Leite");
  EXPECT_EQ(aparar_unicode("\u2028"), "");
  EXPECT_EQ(contar_caracteres("açúcar"), 6u);
}

}  // namespace
}  // namespace mercalo
