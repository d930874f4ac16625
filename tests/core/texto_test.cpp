/*
 * Exercises the basic text helpers together with the clock, the error messages and the JSON
 * conventions. Most checks are plain input and output pairs; the date and error tests also catch
 * Erro to compare its type and message. The clock test changes state that outlives its calls, so
 * it has to release the clock before it ends.
 */
#include <gtest/gtest.h>

#include "core/erro.h"
#include "core/json.h"
#include "core/relogio.h"
#include "core/texto.h"

namespace mercalo {
namespace {

// A date is read from the first ten bytes and whatever follows is ignored. It must exist in the
// calendar: 2025-02-30 is refused, not rolled into March. A character that straddles the tenth
// byte also makes the text no date.
TEST(Texto, DataDoTexto) {
  struct Caso {
    std::string texto;
    std::optional<std::string> esperado;
  } casos[] = {
      {"2025-02-30", std::nullopt},
      {"2025-02-28", "2025-02-28"},
      {"2025-02-2", std::nullopt},
      {"2025-02-28 e mais texto", "2025-02-28"},
      {"2025-03-07T10:15:00", "2025-03-07"},
      {"2024-02-29", "2024-02-29"},
      {"2025-13-01", std::nullopt},
      {"2025/02/28", std::nullopt},
      {"2025-02-2\xc3\xa7", std::nullopt},     // 10 bytes, the last two one character
      {"2025-02-28\xc3\xa7", "2025-02-28"},   // a character after the date is fine
      {"2025-02-2\xc3\xa7x", std::nullopt},
  };
  for (const auto& c : casos) {
    auto d = data_do_texto(c.texto);
    if (!c.esperado)
      EXPECT_FALSE(d) << c.texto;
    else {
      // ASSERT leaves the test here, so the empty optional is never dereferenced below.
      ASSERT_TRUE(d) << c.texto;
      EXPECT_EQ(data_iso(*d), *c.esperado);
    }
  }
}

// Absent and blank both mean no value, and the trimming covers Unicode spaces such as U+00A0 and
// U+3000. Text that remains but is no date raises an error quoting it trimmed.
TEST(Texto, DataOpcional) {
  EXPECT_EQ(data_opcional(std::nullopt), std::nullopt);
  EXPECT_EQ(data_opcional(std::string("   ")), std::nullopt);
  EXPECT_EQ(data_opcional(std::string(" 2025-01-31 \t")), "2025-01-31");
  EXPECT_EQ(data_opcional(std::string("\u00a02025-01-31\u3000")), "2025-01-31");
  EXPECT_EQ(texto_opcional(std::string("\u00a0\u2003")), std::nullopt);
  EXPECT_EQ(texto_opcional(std::string("\u00a0Luanda ")), "Luanda");
  try {
    data_opcional(std::string(" 31/01/2025 "));
    FAIL();
  } catch (const Erro& e) {
    EXPECT_EQ(e.tipo(), Erro::Tipo::Msg);
    EXPECT_EQ(e.mensagem(), "Data inválida: 31/01/2025");
  }
}

TEST(Texto, ParaHex) {
  const unsigned char b[] = {0x00, 0x0F, 0xA0, 0xFF};
  EXPECT_EQ(para_hex(std::span<const unsigned char>(b, 4)), "000fa0ff");
  EXPECT_EQ(para_hex(std::string_view()), "");
}

// Only A to Z change: accented letters, digits, the bytes next to the letter
// ranges and malformed bytes stay as they are.
TEST(Texto, CaixaAscii) {
  struct Caso {
    std::string texto, maiusculas, minusculas;
  } casos[] = {
      {"", "", ""},
      {"Az09-_ @[`{", "AZ09-_ @[`{", "az09-_ @[`{"},
      {"ação Éter", "AçãO ÉTER", "ação Éter"},
      {"x\xff\xc3Y", "X\xff\xc3Y", "x\xff\xc3y"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(maiusculas_ascii(c.texto), c.maiusculas) << c.texto;
    EXPECT_EQ(minusculas_ascii(c.texto), c.minusculas) << c.texto;
  }
}

TEST(Texto, Utf8Valido) {
  EXPECT_TRUE(utf8_valido("ação €"));
  EXPECT_FALSE(utf8_valido("\xff"));
  EXPECT_FALSE(utf8_valido("a\xc3"));
  EXPECT_FALSE(utf8_valido("\xc0\xaf"));          // overlong
  EXPECT_FALSE(utf8_valido("\xed\xa0\x80"));      // surrogate
  // The explicit length keeps the embedded NUL; without it the string would end after "a".
  EXPECT_TRUE(utf8_valido(std::string("a\0b", 3)));
  EXPECT_TRUE(utf8_valido("\xf4\x8f\xbf\xbf"));  // U+10FFFF
  EXPECT_FALSE(utf8_valido("\xf4\x90\x80\x80"));  // beyond U+10FFFF
  EXPECT_FALSE(utf8_valido("\x80"));
  EXPECT_FALSE(utf8_valido("\xe2\x82"));
  EXPECT_FALSE(utf8_valido("\xf8\x88\x80\x80\x80"));
}

// Long runs of ASCII are passed over several bytes at a time: a sequence
// anywhere among them, at every offset of such a run and at its end, is
// still read as itself.
TEST(Texto, Utf8ValidoEntreLongasSequenciasAscii) {
  struct {
    std::string meio;
    bool valido;
  } casos[] = {{"\xc3\xa7", true}, {"\xe2\x82\xac", true}, {"\xf0\x9f\x8d\x9a", true}, {"\xff", false},
               {"\xc3", false},     {"\xc0\xaf", false},     {"\xed\xa0\x80", false},       {"\x80", false}};
  for (const auto& c : casos)
    for (size_t antes = 0; antes <= 17; ++antes)
      for (size_t depois : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(9)}) {
        const std::string texto = std::string(antes, 'a') + c.meio + std::string(depois, 'b');
        EXPECT_EQ(utf8_valido(texto), c.valido) << antes << " + " << c.meio.size() << " + " << depois;
      }
  EXPECT_TRUE(utf8_valido(std::string(64, 'x')));
  // Zero bytes are valid ASCII, so a block made only of them must pass.
  EXPECT_TRUE(utf8_valido(std::string(8, '\0')));
}

TEST(Relogio, FixoEOntemEmAnoBissexto) {
  relogio::fixar_local("2024-03-01T08:30:05");
  EXPECT_EQ(agora_iso(), "2024-03-01T08:30:05");
  EXPECT_EQ(hoje_iso(), "2024-03-01");
  EXPECT_EQ(ontem_iso(), "2024-02-29");
  // Exactly 24 hours, 86,400,000 ms, takes the fixed clock from 1 March 08:30:05 to the same time
  // on 2 March.
  relogio::avancar_ms(24 * 3600 * 1000);
  EXPECT_EQ(hoje_iso(), "2024-03-02");
  // The checks above are EXPECT, so a failing one still reaches this release. Afterwards the real
  // time is unknown, and only the 19-character length of the ISO form can be checked.
  relogio::libertar();
  EXPECT_EQ(agora_iso().size(), 19u);
}

TEST(Erro, Mensagens) {
  EXPECT_EQ(erro_msg("").mensagem(), "");
  EXPECT_EQ(Erro::nao_autenticado().mensagem(), "Sessão inválida. Inicie sessão novamente.");
  EXPECT_EQ(Erro::sem_permissao().mensagem(), "Sem permissão para esta operação.");
  EXPECT_EQ(Erro::nao_encontrado().mensagem(), "Registo não encontrado.");
  EXPECT_EQ(Erro::db("database is locked").mensagem(), "Erro de base de dados: database is locked");
  EXPECT_EQ(Erro::migracao("x").mensagem(), "Erro de migração: x");
  // A JSON failure outside parameter decoding reads the same way.
  try {
    ler_json("{");
    FAIL();
  } catch (const Erro& e) {
    EXPECT_EQ(e.tipo(), Erro::Tipo::Json);
    // Finding the prefix at position 0 means that the message starts with it; the parser's own
    // wording after it is left free.
    EXPECT_EQ(e.mensagem().rfind("Parâmetros inválidos: ", 0), 0u);
    EXPECT_FALSE(e.causa().empty());
  }
}

// Keys come out in byte order, so "Z" precedes "a" and "é" is last. Of the two "b" values the
// later one, 3, wins, and 2.0 keeps its decimal point.
TEST(Json, ConvencoesDeEscrita) {
  Json j = ler_json(R"({"b":1,"a":2.0,"c":[1.5,7],"b":3,"é":"x","Z":0})");
  EXPECT_EQ(json_compacto(j), R"({"Z":0,"a":2.0,"b":3,"c":[1.5,7],"é":"x"})");
  EXPECT_EQ(json_compacto(Json(0.1)), "0.1");
  EXPECT_EQ(json_compacto(Json(nullptr)), "null");
  EXPECT_EQ(ler_json_ou_nulo(std::nullopt), Json(nullptr));
  EXPECT_EQ(ler_json_ou_nulo(std::string("nao json")), Json(nullptr));
}

}  // namespace
}  // namespace mercalo
