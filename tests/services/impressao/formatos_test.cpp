// Money, date and quantity texts of printed documents, and the certification line.
#include <gtest/gtest.h>

#include <limits>

#include "services/impressao/formatos.h"

namespace mercalo {
namespace {

using namespace servicos;

// Checks how amounts, dates and quantities turn into printed text, how loosely typed JSON fields
// are read, and how the certification line is put together. Amounts are whole cents, and dates
// that do not fit the expected shape come back unchanged. The JSON readers answer a wrong type
// with an empty or zero value instead of failing.
TEST(FormatosDoTalao, ValoresDatasEQuantidades) {
  // The sign must survive a zero whole part: -5 gives "-0,05". The smallest int64_t has no
  // positive counterpart, so negating it in the same type would overflow.
  const std::pair<int64_t, const char*> valores[] = {
      {123456, "1.234,56"}, {-5, "-0,05"},  {0, "0,00"}, {100000000, "1.000.000,00"}, {-150, "-1,50"},
      {99, "0,99"},         {100, "1,00"}, {std::numeric_limits<int64_t>::min(), "-92.233.720.368.547.758,08"}};
  for (const auto& [c, texto] : valores) EXPECT_EQ(valor_kz(c), texto) << c;

  // A time after the date is dropped. "2026-03-0-7" has dashes at the right places, but its day is
  // not two digits, so it stays as it is.
  const std::pair<const char*, const char*> datas[] = {
      {"2026-03-07", "07/03/2026"}, {"2026-03-07T10:15:00", "07/03/2026"}, {"", ""}, {"2026-03", "2026-03"},
      {"2026/03/07", "2026/03/07"}, {"2026-03-0-7", "2026-03-0-7"}};
  for (const auto& [texto, esperado] : datas) EXPECT_EQ(data_dmy(texto), esperado) << texto;

  // Quantities get a decimal comma but no thousands separator. 0.0004 rounds to zero and loses its
  // decimals altogether.
  const std::pair<double, const char*> quantidades[] = {{2, "2"}, {1.5, "1,5"}, {0.125, "0,125"}, {1234.5, "1234,5"},
                                                        {0.0004, "0"}};
  for (const auto& [q, texto] : quantidades) EXPECT_EQ(quantidade_texto(q), texto) << q;
  EXPECT_EQ(percentagem_texto(14), "14%");
}

TEST(FormatosDoTalao, LeiturasTolerantes) {
  // The value of "g" is the largest uint64_t, which does not fit in int64_t and is therefore read
  // as 0.
  const Json o = {{"t", "  a b  "}, {"n", 5}, {"g", 18446744073709551615u}, {"f", 1.5}, {"l", {1}}, {"s", "9"}};
  EXPECT_EQ(json_texto(o, "t"), "a b");
  EXPECT_EQ(json_texto(o, "n"), "");
  EXPECT_EQ(json_valor(o, "n"), 5);
  EXPECT_EQ(json_valor(o, "g"), 0);
  EXPECT_EQ(json_valor(o, "f"), 0);
  EXPECT_EQ(json_valor(o, "s"), 0);
  EXPECT_EQ(json_real(o, "f"), 1.5);
  EXPECT_EQ(json_lista(o, "l").size(), 1u);
  EXPECT_TRUE(json_lista(o, "t").empty());
  EXPECT_TRUE(json_lista(nullptr, "l").empty());
}

TEST(FormatosDoTalao, LinhaDeCertificacao) {
  // "(nada)" stands for an absent line, so a line that is present but empty would not pass as
  // absent.
  auto linha = [](const Json& doc, const Json& empresa) {
    return linha_certificacao({{"documento", doc}, {"empresa", empresa}}).value_or("(nada)");
  };
  EXPECT_EQ(linha({{"hash_controlo", ""}}, {{"certificado", "1/AGT/2025"}}), "(nada)");
  EXPECT_EQ(linha({{"hash_controlo", "AbCd"}}, {{"certificado", "1/AGT/2025"}}),
            "AbCd-Processado por programa válido n.º 1/AGT/2025");
  // A bare number gets "/AGT" appended, while a certificate that already contains it is kept as
  // written.
  EXPECT_EQ(linha({{"hash_controlo", "AbCd"}}, {{"certificado", "999"}}),
            "AbCd-Processado por programa válido n.º 999/AGT");
  EXPECT_EQ(linha({{"hash_controlo", "AbCd"}}, {{"certificado", nullptr}}),
            "AbCd-Processado por programa válido n.º (por certificar)");
  // For an imported document the number comes from certificado_anterior, and a blank one prints as
  // (DORUNA).
  EXPECT_EQ(linha({{"hash_controlo", "AbCd"}, {"importado", 1}}, {{"certificado_anterior", ""}}),
            "AbCd-Processado por programa válido n.º (DORUNA)");
  EXPECT_EQ(linha({{"hash_controlo", "AbCd"}, {"importado", 1}}, {{"certificado_anterior", "7/AGT/2019"}}),
            "AbCd-Processado por programa válido n.º 7/AGT/2019");
}

}  // namespace
}  // namespace mercalo
