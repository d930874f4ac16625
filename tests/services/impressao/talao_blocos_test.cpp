// The building blocks of a receipt: start bytes, word wrap, two columns, the line table.
#include <gtest/gtest.h>

#include "services/impressao/talao_blocos.h"

namespace mercalo {
namespace {

using servicos::Talao;

TEST(BlocosDoTalao, InicioPorLarguraEAcentos) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes: a plain literal would end at the first \x00 and the rest
  // would go unchecked.
  EXPECT_EQ(servicos::inicio_talao(42, true).bytes, "\x1B\x40\x1B\x4D\x00\x1B\x74\x02"s);
  EXPECT_EQ(servicos::inicio_talao(32, true).bytes, "\x1B\x40\x1B\x4D\x00\x1B\x74\x02"s);
  // Of the three widths tested, 48 is the one that selects font 1 with ESC M; 32 and 42 both keep
  // font 0.
  EXPECT_EQ(servicos::inicio_talao(48, true).bytes, "\x1B\x40\x1B\x4D\x01\x1B\x74\x02"s);
  EXPECT_EQ(servicos::inicio_talao(42, false).bytes, "\x1B\x40\x1B\x4D\x00"s);
  Talao t{.colunas = 42};
  servicos::fim_talao(t, true);
  EXPECT_EQ(t.bytes, "\x1B\x61\x00\x1B\x64\x04\x1D\x56\x01"s);
  t.bytes.clear();
  servicos::fim_talao(t, false);
  EXPECT_EQ(t.bytes, "\x1B\x61\x00\x1B\x64\x04"s);
}

TEST(BlocosDoTalao, QuebraDePalavras) {
  const std::string longa(100, 'x');
  // A word longer than the line is cut at 42 (100 = 42 + 42 + 16), and the next word starts a new
  // line although 16 leaves room. Blank text still gives one newline. 41 + 1 + 1 = 43 wraps, while
  // 40 + 1 + 1 = 42 just fits.
  const std::pair<std::string, std::string> casos[] = {
      {"ab " + longa + " cd",
       "ab\n" + std::string(42, 'x') + "\n" + std::string(42, 'x') + "\n" + std::string(16, 'x') + "\ncd\n"},
      {"   ", "\n"},
      {"  um\tdois  ", "um dois\n"},
      {"Descrição do artigo com um nome que não cabe numa linha",
       "Descri\x87\xC6o do artigo com um nome que n\xC6o\ncabe numa linha\n"},
      {std::string(41, 'a') + " b", std::string(41, 'a') + "\nb\n"},
      {std::string(40, 'a') + " b", std::string(40, 'a') + " b\n"},
  };
  for (const auto& [texto, esperado] : casos) {
    Talao t{.colunas = 42};
    servicos::texto_talao(t, texto);
    EXPECT_EQ(t.bytes, esperado) << texto;
  }
}

TEST(BlocosDoTalao, DuasColunasETabela) {
  auto colunas = [](unsigned n, std::string_view e, std::string_view d, bool acentos = true) {
    Talao t{.colunas = n, .acentos = acentos};
    servicos::duas_colunas(t, e, d);
    return t.bytes;
  };
  // The right text has priority and the left one gets what remains after one blank: in 24 columns,
  // 24 - 14 - 1 = 9 characters of the number. A right text wider than the line is itself cut, and
  // the left one disappears.
  EXPECT_EQ(colunas(32, "FR A2026/15", "Factura-Recibo"), "FR A2026/15       Factura-Recibo\n");
  EXPECT_EQ(colunas(24, "FR A2026/15", "Factura-Recibo"), "FR A2026/ Factura-Recibo\n");
  EXPECT_EQ(colunas(12, "Total", "123456789012345"), "123456789012\n");
  EXPECT_EQ(colunas(12, "Total", "12345678901"), " 12345678901\n");
  EXPECT_EQ(colunas(12, "Preço à vista", "1,00", false), "Preco a 1,00\n");

  EXPECT_EQ(servicos::linha_tabela(42, "Qtd", "Un", "P. Unit", "Desc%", "Taxa%", "Valor"),
            "Qtd  Un      P. Unit Desc% Taxa%     Valor");
  EXPECT_EQ(servicos::linha_tabela(32, "Qtd", "Un", "P. Unit", "Desc%", "Taxa%", "Valor"),
            "Qtd Un  P. Unit Des Tax    Valor");
  // Cells too long for their column are cut. At 24 columns the cells before the amount already
  // take 23, yet the amount still gets 6, so the row is 29 long and linha_cortada must trim it to
  // 24.
  EXPECT_EQ(servicos::linha_tabela(24, "1234,5", "caixa", "1.234.567,00", "12,5%", "14%", "9.999.999,00"),
            "123 ca  1.234.5 12, 14%9.999.");
  Talao t{.colunas = 24};
  servicos::linha_cortada(t, servicos::linha_tabela(24, "1", "un", "1,00", "0", "14%", "1,00"));
  EXPECT_EQ(t.bytes, "1   un     1,00   0 14% \n");
}

}  // namespace
}  // namespace mercalo
