/*
 * Checks the one-time codes and the base32 text of their keys. The clock is either set by the test
 * or bypassed by passing the step number, so results do not depend on when the tests run. The
 * codes follow from key and step alone, the match adds a window of one step each way and the last
 * step used, and the base32 tests cover both writing and reading.
 */
#include "acesso/totp.h"

#include <gtest/gtest.h>

#include "core/relogio.h"

namespace mercalo {
namespace {

using namespace acesso;

const std::string kSegredo = "12345678901234567890";  // the reference key of TOTP (SHA-1)

// Releases the clock when the test ends, however it ends, so a set time does not reach later
// tests.
struct Libertar {
  ~Libertar() { relogio::libertar(); }
};

TEST(Totp, VectoresDeReferencia) {
  Libertar libertar;
  // Unix seconds → the last six digits of the eight-digit reference codes.
  const std::pair<int64_t, const char*> casos[] = {{59, "287082"},         {1111111109, "081804"},
                                                   {1111111111, "050471"}, {1234567890, "005924"},
                                                   {2000000000, "279037"}, {20000000000, "353130"}};
  for (const auto& [segundos, codigo] : casos) {
    relogio::fixar_ms(segundos * 1000);
    // A step is 30 whole seconds: 59 s falls in step 1.
    EXPECT_EQ(passo_totp(), segundos / 30) << segundos;
    EXPECT_EQ(valor_hotp(kSegredo, passo_totp()), codigo) << segundos;
  }
}

TEST(Totp, JanelaDeUmPassoEPassoUsado) {
  const int64_t n = 50'000'000;
  auto codigo = [&](int64_t passo) { return valor_hotp(kSegredo, passo); };
  // passo is compared only where confere is true; the zeros in refused rows are never read.
  struct Caso {
    std::string codigo;
    std::optional<int64_t> ultimo;
    bool confere;
    int64_t passo;
  } casos[] = {
      {codigo(n), std::nullopt, true, n},
      {codigo(n - 1), std::nullopt, true, n - 1},  // the phone 30 s behind
      {codigo(n + 1), std::nullopt, true, n + 1},  // 30 s ahead
      {codigo(n - 2), std::nullopt, false, 0},     // 60 s off
      {codigo(n + 2), std::nullopt, false, 0},
      {codigo(n).insert(3, " "), std::nullopt, true, n},
      {codigo(n).insert(3, "-"), std::nullopt, true, n},
      {codigo(n) + "7", std::nullopt, false, 0},  // seven digits
      {codigo(n).substr(1), std::nullopt, false, 0},
      {codigo(n), n, false, 0},          // the step already used
      {codigo(n - 1), n - 1, false, 0},  // and the one before it
      {codigo(n + 1), n, true, n + 1},   // the next one is open
      {codigo(n - 1), n - 2, true, n - 1},
  };
  for (const auto& c : casos) {
    // A step must lie in n - 1 to n + 1 and above ultimo: with ultimo = n, the code of n + 1 still
    // passes and that of n does not.
    auto r = conferir_totp(kSegredo, c.codigo, c.ultimo, n);
    EXPECT_EQ(r.confere, c.confere) << c.codigo;
    if (c.confere) {
      EXPECT_EQ(r.passo, c.passo) << c.codigo;
    }
  }
}

TEST(Totp, ApenasDigitos) {
  EXPECT_EQ(apenas_digitos(" 12-3 a4٣5"), "12345");  // not the Arabic-Indic three
  EXPECT_EQ(apenas_digitos("abc"), "");
}

TEST(Base32, CodificaSemPreenchimento) {
  // The spare bits are zero: "f" is 01100110, split as 01100 (M) and 110 plus two zeros (Y).
  const std::pair<const char*, const char*> casos[] = {{"", ""},
                                                       {"f", "MY"},
                                                       {"fo", "MZXQ"},
                                                       {"foo", "MZXW6"},
                                                       {"foob", "MZXW6YQ"},
                                                       {"fooba", "MZXW6YTB"},
                                                       {"foobar", "MZXW6YTBOI"}};
  for (const auto& [bytes, texto] : casos) {
    EXPECT_EQ(base32_codificar(bytes), texto);
    EXPECT_EQ(base32_descodificar(texto), bytes);
  }
  EXPECT_EQ(base32_codificar(std::string(20, '\xff')).size(), 32u);
}

TEST(Base32, LeituraTolerante) {
  // nullopt means the whole text is refused: 0 and 1 are not base32 characters and are not read as
  // O or I.
  const std::pair<const char*, std::optional<std::string>> casos[] = {
      {"mzxw 6ytb-oi==", "foobar"},
      {"MZXW6YTBOI======", "foobar"},
      {"\tMZ XW\xC2\xA0"
       "6Y TB OI\n",
       "foobar"},  // a no-break space too
      {"MZXW6YTBO1", std::nullopt},
      {"MZXW6YTBO0", std::nullopt},
      {"MZXW6YTB\xC3\xA9", std::nullopt},
      {"MZXW6YTB_", std::nullopt},
  };
  for (const auto& [texto, bytes] : casos) EXPECT_EQ(base32_descodificar(texto), bytes) << texto;
}

}  // namespace
}  // namespace mercalo
