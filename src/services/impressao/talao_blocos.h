// The building blocks of an ESC/POS receipt: the start and end of a copy, the
// word-wrapped text, two-column lines, the line table and the separator.
// Widths are counted in characters of the text before conversion.
#pragma once
#include <string>
#include <string_view>

namespace mercalo::servicos {

struct Talao {
  std::string bytes;
  unsigned colunas = 42;  // the current line width
  bool acentos = true;    // accented letters in code page 850
};

// ESC @, ESC M (font B from 48 columns), and ESC t 2 with accents.
Talao inicio_talao(unsigned colunas, bool acentos);
// Left justification, feed four lines and, with `cortar`, a partial cut.
void fim_talao(Talao& t, bool cortar);
// The trimmed text word-wrapped to the width; a blank text gives one empty line.
void texto_talao(Talao& t, std::string_view texto);
// One line: the left text and the right text flush right.
void duas_colunas(Talao& t, std::string_view esquerda, std::string_view direita);
// The text cut to the width.
void linha_cortada(Talao& t, std::string_view texto);
// A line of "-".
void separador(Talao& t);
// The six-column row of the line table (quantity, unit, price, discount,
// rate, value), before conversion; print it with linha_cortada.
std::string linha_tabela(unsigned colunas, std::string_view qtd, std::string_view un, std::string_view preco,
                         std::string_view desconto, std::string_view taxa, std::string_view valor);

}  // namespace mercalo::servicos
