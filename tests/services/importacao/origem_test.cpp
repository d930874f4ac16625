// The field readers of imported rows and the cêntimos rule.
#include "services/importacao/origem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mercalo::importacao {
namespace {

// One row with a column for each case. The keys are in lower case because the readers lower-case
// the candidate names before looking them up.
const LinhaOrigem kLinhaCampos{
    {"referencia", std::string("   ")},
    {"codigo", std::string("A1")},
    {"nulo", std::monostate{}},
    {"inteiro", int64_t(7)},
    {"real", 12.5},
    {"real_inteiro", 3.0},
    {"bytes", BytesOrigem{"\x01\x02"}},
    {"milhar", std::string("1.234,5")},
    {"decimal_virgula", std::string(" 1234,5 ")},
    {"meio", 2.5},
    {"menos_meio", -2.5},
    {"data_hora_ms", std::string("2024-03-01 10:20:30.123")},
    {"data_barras", std::string("01/03/2024 10:20:30")},
    {"data_acento_cortado", std::string("2024-03-0\xC3\xA9")},
    {"data_acento_inteiro", std::string("2024-03-\xC3\xA9")},
    {"sim", std::string(" Sim ")},
    {"yes_maiusculo", std::string("YES")},
    {"nao", std::string("no")},
    {"zero", int64_t(0)},
    {"nan", std::nan("")},
    {"enorme", 1e300},
    {"preco", 12.345},
    {"negativo", -0.005},
};

TEST(CamposOrigem, TextoUsaOPrimeiroCandidatoComValor) {
  // A blank text and a null count as absent; the candidate names are matched lower-cased.
  EXPECT_EQ(texto_origem(kLinhaCampos, {"Referencia", "Codigo"}), "A1");
  // The null is passed over and the next candidate is read, with the integer turned into text.
  EXPECT_EQ(texto_origem(kLinhaCampos, {"NULO", "Inteiro"}), "7");
  EXPECT_EQ(texto_origem(kLinhaCampos, {"Real"}), "12.5");
  EXPECT_EQ(texto_origem(kLinhaCampos, {"real_inteiro"}), "3");
  // A real with no fraction is written as an integer, and 1e300 is beyond int64_t, so it stops at
  // the largest value instead of overflowing.
  EXPECT_EQ(texto_origem(kLinhaCampos, {"enorme"}), "9223372036854775807");
  EXPECT_EQ(texto_origem(kLinhaCampos, {"bytes", "codigo"}), std::nullopt);  // bytes are a value: no fallback
  EXPECT_EQ(texto_origem(kLinhaCampos, {"ausente"}), std::nullopt);
}

TEST(CamposOrigem, NumerosEInteiros) {
  // A text with both a thousands point and a decimal comma is refused rather than guessed at.
  EXPECT_EQ(numero_origem(kLinhaCampos, {"milhar"}), std::nullopt);
  // The spaces are trimmed and the single comma is taken as the decimal point.
  EXPECT_EQ(numero_origem(kLinhaCampos, {"decimal_virgula"}), 1234.5);
  EXPECT_EQ(numero_origem(kLinhaCampos, {"codigo"}), std::nullopt);
  EXPECT_EQ(numero_origem(kLinhaCampos, {"bytes"}), std::nullopt);
  // Halves round away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
  EXPECT_EQ(inteiro_origem(kLinhaCampos, {"meio"}), 3);
  EXPECT_EQ(inteiro_origem(kLinhaCampos, {"menos_meio"}), -3);
  // NaN has no integer value and gives 0, not an absent value.
  EXPECT_EQ(inteiro_origem(kLinhaCampos, {"nan"}), 0);
  EXPECT_EQ(inteiro_origem(kLinhaCampos, {"enorme"}), std::numeric_limits<int64_t>::max());
}

TEST(CamposOrigem, DatasCortadasSoEmFronteirasDeCaracter) {
  // The space becomes a "T" and the milliseconds are cut off; data_origem keeps the first 10
  // bytes.
  EXPECT_EQ(data_hora_origem(kLinhaCampos, {"data_hora_ms"}), "2024-03-01T10:20:30");
  EXPECT_EQ(data_origem(kLinhaCampos, {"data_hora_ms"}), "2024-03-01");
  EXPECT_EQ(data_hora_origem(kLinhaCampos, {"data_barras"}), std::nullopt);
  EXPECT_EQ(data_origem(kLinhaCampos, {"data_barras"}), std::nullopt);
  // The "é" takes bytes 10 and 11, so a cut at 10 would split it and leave invalid UTF-8; the
  // value is dropped instead.
  EXPECT_EQ(data_origem(kLinhaCampos, {"data_acento_cortado"}), std::nullopt);
  // Here the "é" ends exactly at byte 10, so the cut is clean. The text passes although it is no
  // date, as the day's digits are not checked.
  EXPECT_EQ(data_origem(kLinhaCampos, {"data_acento_inteiro"}), "2024-03-\xC3\xA9");
  EXPECT_EQ(data_hora_origem(kLinhaCampos, {"data_acento_inteiro"}), std::nullopt);  // too short
}

TEST(CamposOrigem, Logicos) {
  // Spaces and case are ignored, and both "sim" and "yes" count as true.
  EXPECT_EQ(logico_origem(kLinhaCampos, {"sim"}), true);
  EXPECT_EQ(logico_origem(kLinhaCampos, {"yes_maiusculo"}), true);
  EXPECT_EQ(logico_origem(kLinhaCampos, {"nao"}), false);
  EXPECT_EQ(logico_origem(kLinhaCampos, {"zero"}), false);
  // Any number other than zero is true: here 12.5.
  EXPECT_EQ(logico_origem(kLinhaCampos, {"real"}), true);
  // Bytes and an absent column give no answer, which a caller can tell apart from false.
  EXPECT_EQ(logico_origem(kLinhaCampos, {"bytes"}), std::nullopt);
  EXPECT_EQ(logico_origem(kLinhaCampos, {"ausente"}), std::nullopt);
}

TEST(CamposOrigem, CentimosMeioParaLongeDoZeroESaturados) {
  // 12.345 is 1234.5 cêntimos, and the half goes away from zero to 1235; likewise -0.005 is -0.5
  // and becomes -1.
  EXPECT_EQ(centimos_origem(kLinhaCampos, {"preco"}), 1235);
  EXPECT_EQ(centimos_origem(kLinhaCampos, {"negativo"}), -1);
  EXPECT_EQ(centimos_origem(kLinhaCampos, {"decimal_virgula"}), 123450);
  EXPECT_EQ(centimos_origem(kLinhaCampos, {"nan"}), 0);
  EXPECT_EQ(centimos_origem(kLinhaCampos, {"enorme"}), std::numeric_limits<int64_t>::max());
  // Unlike numero_origem, an absent amount is 0 and not nullopt.
  EXPECT_EQ(centimos_origem(kLinhaCampos, {"ausente"}), 0);
}

}  // namespace
}  // namespace mercalo::importacao
