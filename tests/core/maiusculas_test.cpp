#include <gtest/gtest.h>

#include "core/unicode.h"

namespace mercalo {
namespace {

TEST(Maiusculas, MapeamentoCompleto) {
  struct Caso {
    std::string texto, esperado;
  } casos[] = {
      {"abc xyz 019-.", "ABC XYZ 019-."},
      {"ação é ñ ÿ", "AÇÃO É Ñ Ÿ"},
      {"straße", "STRASSE"},       // one character becomes two
      {"ﬁﬄ", "FIFFL"},             // ligatures
      {"ı ſ ǆ ǅ", "I S Ǆ Ǆ"},      // dotless i, long s, digraphs
      {"\u0390", "\u0399\u0308\u0301"},  // three characters
      {"αβγ ђ ա", "ΑΒΓ Ђ Ա"},
      {"𐐨", "𐐀"},                 // outside the basic plane
      {"ABC Ç 123", "ABC Ç 123"},
      {std::string("a\xFF" "b"), std::string("A\xFF" "B")},  // a malformed byte is kept
  };
  for (const auto& c : casos) EXPECT_EQ(maiusculas_unicode(c.texto), c.esperado) << c.texto;
}

TEST(Minusculas, MapeamentoCompleto) {
  const std::pair<std::string, std::string> casos[] = {
      {"ABC xyz 019-.", "abc xyz 019-."},
      {"AÇÃO É Ñ", "ação é ñ"},
      {"İ", "i\u0307"},    // one character becomes two
      {"\u212A", "k"},     // the Kelvin sign is an ASCII letter in lower case
      {"ΑΣΒ Ђ 𐐀", "ασβ ђ 𐐨"},
      {std::string("A\xFF" "B"), std::string("a\xFF" "b")},
  };
  for (const auto& [texto, esperado] : casos) EXPECT_EQ(minusculas_unicode(texto), esperado) << texto;
}

TEST(Minusculas, MapeamentoCompletoELetrasOuDigitos) {
  EXPECT_EQ(minusculas_unicode("ABC Xyz 019-."), "abc xyz 019-.");
  EXPECT_EQ(minusculas_unicode("AÇÃO É Ñ Ÿ ΣΑΣ Ω"), "ação é ñ ÿ σας ω");  // final sigma by its context
  EXPECT_EQ(minusculas_unicode("𐐀"), "𐐨");
  std::string sim, nao;
  for (char32_t c : {U'a', U'Z', U'7', U'ñ', U'ß', U'ª', U'º', U'²', U'Ⅻ', U'٣', U'中', U'ж'})
    if (!letra_ou_digito_unicode(c)) sim += "?";
  for (char32_t c : {U' ', U'-', U'?', U'€', U'$', U'·', U'«', U'\u00A0', U'\u0301', U'\n'})
    if (letra_ou_digito_unicode(c)) nao += "?";
  EXPECT_EQ(sim, "");
  EXPECT_EQ(nao, "");
}

TEST(Unicode, PrimeirosCaracteresESemAcento) {
  EXPECT_EQ(bytes_dos_primeiros("ação", 2), 3u);
  EXPECT_EQ(bytes_dos_primeiros("ação", 9), 6u);
  EXPECT_EQ(bytes_dos_primeiros("", 1), 0u);
  EXPECT_EQ(bytes_dos_primeiros("€x", 0), 0u);
  std::string sem;
  for (char32_t c : {U'à', U'Ã', U'ç', U'É', U'ê', U'Í', U'ô', U'Õ', U'ú', U'è', U'Ü', U'ñ', U'÷', U'a'})
    sem += sem_acento_pt(c) ? sem_acento_pt(c) : '_';
  EXPECT_EQ(sem, "AACEEIOOU_____");
}

}  // namespace
}  // namespace mercalo
