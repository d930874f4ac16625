// Reading scanned texts: ISBN forms, GS1 element strings and the candidate
// codes an article may be stored under.
#include <gtest/gtest.h>

#include "services/catalogo/gs1.h"
#include "services/catalogo/isbn.h"

namespace mercalo::servicos {
namespace {

// Holds apart two answers about the same text: isbn_valido looks at the form alone, while
// normalizar_isbn also wants the right check digit. 972-0-00452-4 shows the gap: its weighted sum
// is 204 plus 4, not a multiple of 11, so it passes the first and yields nothing from the second.
// With a final 5 the sum is 209, which is 19 times 11.
TEST(Isbn, FormaEConversao) {
  struct Caso {
    const char* texto;
    bool forma;
    const char* isbn13;  // "" when not a valid ISBN
  } casos[] = {
      {"978-972-0-00452-9", true, "9789720004529"},
      {"972-0-00452-5", true, "9789720004529"},
      {"972-0-00452-4", true, ""},
      {"9789720004529", true, "9789720004529"},
      {"9789720004528", true, ""},
      {"972000452x", true, ""},
      {"0-8044-2957-X", true, "9780804429573"},
      {"080442957x", true, "9780804429573"},
      {"9770000000000", false, ""},
      {"12345", false, ""},
      {"972\t0004525", false, ""},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(isbn_valido(c.texto), c.forma) << c.texto;
    EXPECT_EQ(normalizar_isbn(c.texto).value_or(""), c.isbn13) << c.texto;
  }
}

TEST(Gs1, Candidatos) {
  // Kept as a string of its own and joined with +, because a hex escape in a literal swallows the
  // hex digits after it: written directly before 10ABC123, the separator would be read as one
  // oversized character.
  const std::string gs = "\x1D";
  struct Caso {
    std::string texto;
    // Compared as a sequence, so the order counts. For a plain number the scanned code comes
    // first, then its forms with zeros added or dropped: 00000096385074 goes down to 13, 12 and 8
    // digits, while twelve digits grow to 13 and 14.
    std::vector<std::string> candidatos;
    std::string codigo;
  } casos[] = {
      {"5601234567892", {"5601234567892", "05601234567892"}, "5601234567892"},
      {"012345678905", {"012345678905", "0012345678905", "00012345678905"}, "012345678905"},
      {"]E05601234567892", {"5601234567892", "05601234567892"}, "5601234567892"},
      {"  ]C1 5601234567892\r\n", {"5601234567892", "05601234567892"}, "5601234567892"},
      {"00000096385074", {"00000096385074", "0000096385074", "000096385074", "96385074"}, "00000096385074"},
      {"05601234567892", {"05601234567892", "5601234567892"}, "05601234567892"},
      {"0105601234567893", {"0105601234567893"}, "0105601234567893"},
      {"972-0-00452-5", {"972-0-00452-5", "9720004525", "9789720004529"}, "972-0-00452-5"},
      {"9789720004529", {"9789720004529", "09789720004529"}, "9789720004529"},
      {"96385074", {"96385074"}, "96385074"},
      {"ARZ-5", {"ARZ-5"}, "ARZ-5"},
      {"]C1", {"]C1"}, "]C1"},
      {"\x01\x7f", {}, ""},
      {"0105601234567892" + gs + "10ABC123" + gs + "17251231", {"05601234567892", "5601234567892"},
       "010560123456789210ABC12317251231"},
      {"]C1" + gs + "0105601234567892", {"05601234567892", "5601234567892"}, "0105601234567892"},
      {"(01)05601234567892(10)ABC123(17)251231", {"05601234567892", "5601234567892"},
       "(01)05601234567892(10)ABC123(17)251231"},
  };
  for (const auto& c : casos) {
    const CodigoGs1 r = interpretar_gs1(c.texto);
    EXPECT_EQ(r.candidatos, c.candidatos) << c.texto;
    EXPECT_EQ(r.codigo, c.codigo) << c.texto;
  }
}

// Fields of fixed length follow each other with no separator, as in 11 250102 13 250102, while a
// batch or serial runs to the separator or the end. A day of 00 leaves year and month, so 251200
// gives 2025-12. Text that opens with 10 or 02 has no data, even when a good 01 field comes later.
TEST(Gs1, Elementos) {
  const std::string gs = "\x1D";
  struct Caso {
    std::string texto;
    Json gs1;  // null: no GS1 data
  } casos[] = {
      {"0105601234567892" + gs + "10ABC123" + gs + "17251231",
       {{"gtin", "05601234567892"}, {"lote", "ABC123"}, {"validade", "2025-12-31"}}},
      {"(01)05601234567892(10)ABC123(17)251231",
       {{"gtin", "05601234567892"}, {"lote", "ABC123"}, {"validade", "2025-12-31"}}},
      {"010560123456789217251200", {{"gtin", "05601234567892"}, {"validade", "2025-12"}}},
      {"01056012345678921125010213250102152501031725010421SN1",
       {{"gtin", "05601234567892"},
        {"producao", "2025-01-02"},
        {"embalagem", "2025-01-02"},
        {"consumir_antes", "2025-01-03"},
        {"validade", "2025-01-04"},
        {"serie", "SN1"}}},
      {"010560123456789237000012", {{"gtin", "05601234567892"}}},  // AI 37 is not read
      {"0105601234567892172512", {{"gtin", "05601234567892"}}},    // a short date stops the reading
      {"01056012345678921725AB31", {{"gtin", "05601234567892"}}},  // so does a date with letters
      {"0105601234567892" + gs + gs + "02156012345678931021", {{"gtin", "05601234567892"}, {"gtin_conteudo", "15601234567893"}, {"lote", "21"}}},
      {"0105601234567893", nullptr},
      {"10ABC1230105601234567892", nullptr},
      {"0205601234567892", nullptr},
  };
  for (const auto& c : casos) {
    const CodigoGs1 r = interpretar_gs1(c.texto);
    // A missing result is turned into null, so it compares equal to the nullptr of the table.
    EXPECT_EQ(r.gs1.value_or(nullptr), c.gs1) << c.texto;
  }
}

}  // namespace
}  // namespace mercalo::servicos
