/*
 * Builds the ESC/POS byte stream of a receipt piece by piece in a Talao. Text is laid out first,
 * by counting characters against the current width, and only then converted for the printer, line
 * by line. Callers change `colunas` when they switch character size, and the next block follows
 * it. A copy starts with inicio_talao and ends with fim_talao.
 */
#include "services/impressao/talao_blocos.h"

#include <algorithm>
#include <vector>

#include "core/unicode.h"
#include "services/impressao/caracteres.h"

namespace mercalo::servicos {

namespace {

// Cuts by characters, so a multi-byte letter is not split.
std::string_view primeiros_caracteres(std::string_view texto, size_t n) {
  return texto.substr(0, bytes_dos_primeiros(texto, n));
}

void fechar_linha(Talao& t, std::string_view linha) {
  t.bytes += texto_impressora(linha, t.acentos);
  t.bytes += '\n';
}

// The words of a text, split at Unicode white space.
std::vector<std::string_view> palavras_do_talao(std::string_view texto) {
  std::vector<std::string_view> r;
  // npos means that no word is open; otherwise this is the byte where the current word began.
  size_t inicio = std::string_view::npos;
  for (size_t i = 0; i < texto.size();) {
    size_t n;
    const char32_t c = ler_caracter_utf8(texto, i, n);
    if (espaco_unicode(c)) {
      // The pieces are views into `texto`, which must outlive the result.
      if (inicio != std::string_view::npos) r.push_back(texto.substr(inicio, i - inicio));
      inicio = std::string_view::npos;
    } else if (inicio == std::string_view::npos) {
      inicio = i;
    }
    i += n;
  }
  if (inicio != std::string_view::npos) r.push_back(texto.substr(inicio));
  return r;
}

std::string celula_tabela(std::string_view texto, size_t largura, size_t corte, bool a_esquerda) {
  const std::string_view v = primeiros_caracteres(texto, corte);
  // The min keeps the subtraction from wrapping below zero when the text is wider than the cell.
  const std::string espacos(largura - std::min(largura, contar_caracteres(v)), ' ');
  return a_esquerda ? std::string(v) + espacos : espacos + std::string(v);
}

}  // namespace

Talao inicio_talao(unsigned colunas, bool acentos) {
  Talao t{.colunas = colunas, .acentos = acentos};
  t.bytes.reserve(2048);
  t.bytes += "\x1B\x40\x1B\x4D";
  // The font byte may be NUL, so it is added as a char and not inside a literal.
  t.bytes += char(colunas >= 48 ? 1 : 0);
  if (acentos) t.bytes += "\x1B\x74\x02";
  return t;
}

void fim_talao(Talao& t, bool cortar) {
  // The explicit length keeps the NUL in the alignment command.
  t.bytes.append("\x1B\x61\x00\x1B\x64\x04", 6);
  if (cortar) t.bytes += "\x1D\x56\x01";
}

void texto_talao(Talao& t, std::string_view texto) {
  const std::string_view aparado = aparar_unicode(texto);
  if (aparado.empty()) {
    t.bytes += '\n';
    return;
  }
  // The width must be at least 1, or the splitting loop below would not advance. The settings give
  // 24 to 64, and half of that for double size.
  const size_t n = t.colunas;
  std::string linha;
  size_t tamanho = 0;  // characters in `linha`
  for (std::string_view palavra : palavras_do_talao(aparado)) {
    const size_t k = contar_caracteres(palavra);
    // A word wider than the line closes the pending line and is cut into full-width pieces. With
    // 42 columns, 100 characters give lines of 42, 42 and 16, and the next word starts a new line.
    if (k > n) {
      if (!linha.empty()) fechar_linha(t, linha);
      linha.clear();
      tamanho = 0;
      while (!palavra.empty()) {
        const std::string_view pedaco = primeiros_caracteres(palavra, n);
        fechar_linha(t, pedaco);
        palavra.remove_prefix(pedaco.size());
      }
    } else if (linha.empty()) {
      linha = palavra;
      tamanho = k;
    } else if (tamanho + 1 + k <= n) {
      linha += ' ';
      linha += palavra;
      tamanho += 1 + k;
    } else {
      fechar_linha(t, linha);
      linha = palavra;
      tamanho = k;
    }
  }
  if (!linha.empty()) fechar_linha(t, linha);
}

void duas_colunas(Talao& t, std::string_view esquerda, std::string_view direita) {
  const size_t n = t.colunas;
  const std::string_view dir = primeiros_caracteres(direita, n);
  // What the right text leaves free. With 42 columns and 10 characters on the right, `b` is 32 and
  // the left text is cut to 31, so at least one space parts them. When the right text fills the
  // line, the left one is dropped.
  const size_t b = n - std::min(n, contar_caracteres(dir));
  const std::string_view esq = b == 0 ? std::string_view() : primeiros_caracteres(esquerda, b - 1);
  std::string linha(esq);
  linha.append(b - contar_caracteres(esq), ' ');
  linha += dir;
  fechar_linha(t, linha);
}

void linha_cortada(Talao& t, std::string_view texto) { fechar_linha(t, primeiros_caracteres(texto, t.colunas)); }

void separador(Talao& t) {
  t.bytes.append(t.colunas, '-');
  t.bytes += '\n';
}

std::string linha_tabela(unsigned colunas, std::string_view qtd, std::string_view un, std::string_view preco,
                         std::string_view desconto, std::string_view taxa, std::string_view valor) {
  const bool estreito = colunas < 42;
  // The fixed cells take 32 columns, or 23 on narrow paper, and the value gets the rest: 10 of 42,
  // or 9 of 32. The signed subtraction lets the floor of 6 work on small widths.
  const size_t w[6] = {estreito ? 4u : 5u,
                       estreito ? 3u : 4u,
                       estreito ? 8u : 11u,
                       estreito ? 4u : 6u,
                       estreito ? 4u : 6u,
                       size_t(std::max<int>(int(colunas) - (estreito ? 23 : 32), 6))};
  // The first five cells are cut one short of their width, which leaves a gap after left-aligned
  // text and before right-aligned text.
  return celula_tabela(qtd, w[0], w[0] - 1, true) + celula_tabela(un, w[1], w[1] - 1, true) +
         celula_tabela(preco, w[2], w[2] - 1, false) + celula_tabela(desconto, w[3], w[3] - 1, false) +
         celula_tabela(taxa, w[4], w[4] - 1, false) + celula_tabela(valor, w[5], w[5], false);
}

}  // namespace mercalo::servicos
