// HMAC-SHA256 against a published vector, and the random letters and digits.
#include <gtest/gtest.h>

#include <cctype>
#include <map>

#include "core/cripto.h"
#include "core/texto.h"

namespace mercalo {
namespace {

TEST(Cripto, HmacSha256DoRfc4231) {
  EXPECT_EQ(para_hex(hmac_sha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(Cripto, Blake2b512DoRfc7693) {
  EXPECT_EQ(para_hex(blake2b512("abc")),
            "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
}

TEST(Cripto, TextoAleatorioAcrescentaLetrasEAlgarismos) {
  std::string s = "mc_";
  texto_aleatorio(48, s);
  ASSERT_EQ(s.size(), 51u);
  EXPECT_TRUE(s.starts_with("mc_"));
  std::map<char, int> vistos;
  std::string muitos;
  texto_aleatorio(62 * 200, muitos);
  for (char c : muitos) {
    ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c;
    ++vistos[c];
  }
  // Every one of the 62 characters turns up, none far above its share.
  EXPECT_EQ(vistos.size(), 62u);
  for (const auto& [c, n] : vistos) EXPECT_LT(n, 400) << c;
}

}  // namespace
}  // namespace mercalo
