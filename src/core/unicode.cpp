/*
 * Measures, trims, cuts and repairs UTF-8 text by telling lead bytes from continuation bytes.
 * Trimming and replacement decode through ler_caracter, while counting and cutting only skip
 * continuation bytes. No state is kept, and the view that trimming returns points into the
 * caller's text, which must outlive it.
 */
#include "core/unicode.h"

#include "core/erro.h"
#include "core/texto.h"

namespace mercalo {

namespace {

// The code point starting at `i` and its length in bytes; a malformed byte
// counts as one character of its own.
char32_t ler_caracter(std::string_view s, size_t i, size_t& n) {
  unsigned char c = s[i];
  size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
  // A sequence cut off by the end of the text is read as a single byte, so the loop below stays
  // inside the text.
  if (extra != 0 && i + extra >= s.size()) extra = 0;
  char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k <= extra; ++k) {
    unsigned char cc = s[i + k];
    if ((cc & 0xC0) != 0x80) {
      n = 1;
      return c;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  n = extra + 1;
  return cp;
}

// Length in bytes of the character that ends at `fim` (exclusive).
size_t recuar(std::string_view s, size_t fim) {
  // `fim` must be at least 1; at most three continuation bytes are stepped over, as a sequence has
  // four bytes at most.
  size_t i = fim - 1;
  while (i > 0 && fim - i < 4 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return fim - i;
}

}  // namespace

char32_t ler_caracter_utf8(std::string_view texto, size_t i, size_t& n) { return ler_caracter(texto, i, n); }

bool espaco_unicode(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view aparar_unicode(std::string_view t) {
  while (!t.empty()) {
    size_t n;
    if (!espaco_unicode(ler_caracter(t, 0, n))) break;
    t.remove_prefix(n);
  }
  while (!t.empty()) {
    size_t n = recuar(t, t.size()), m;
    char32_t c = ler_caracter(t, t.size() - n, m);
    // m differs from n when the last bytes do not decode as one character; such a tail is kept.
    if (m != n || !espaco_unicode(c)) break;
    t.remove_suffix(n);
  }
  return t;
}

char sem_acento_pt(char32_t c) {
  if (c >= 0xE0 && c <= 0xFE) c -= 0x20;  // the Latin-1 small letters sit 0x20 above the capitals
  switch (c) {
    case 0xC0: case 0xC1: case 0xC2: case 0xC3: return 'A';
    case 0xC7: return 'C';
    case 0xC9: case 0xCA: return 'E';
    case 0xCD: return 'I';
    case 0xD3: case 0xD4: case 0xD5: return 'O';
    case 0xDA: return 'U';
    default: return 0;
  }
}

size_t bytes_dos_primeiros(std::string_view t, size_t n) {
  size_t contados = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if ((static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) continue;
    // Stops at the lead byte of the character after the first n: for "ação" and n = 2 it returns
    // 3, one byte for a and two for ç.
    if (contados == n) return i;
    ++contados;
  }
  return t.size();
}

std::string cortado(std::string_view texto, size_t n) {
  const size_t bytes = bytes_dos_primeiros(texto, n);
  if (bytes == texto.size()) return std::string(texto);
  return std::string(texto.substr(0, bytes)) + "…";
}

size_t contar_caracteres(std::string_view t) {
  size_t r = 0;
  for (unsigned char c : t)
    if ((c & 0xC0) != 0x80) ++r;
  return r;
}

std::string nome_do_campo(std::string_view chave) {
  std::string nome(chave);
  for (char& ch : nome)
    if (ch == '_') ch = ' ';
  return nome;
}

void exigir_comprimento(std::string_view texto, size_t maximo, std::string_view campo) {
  // A character takes at least one byte, so a text within the limit in bytes passes without being
  // trimmed or counted.
  if (texto.size() <= maximo || contar_caracteres(aparar_unicode(texto)) <= maximo) return;
  throw erro_msg("Texto demasiado longo em " + nome_do_campo(campo) + " (até " + std::to_string(maximo) + " caracteres).");
}

std::string utf8_substituido(std::string_view s) {
  if (utf8_valido(s)) return std::string(s);
  std::string r;
  size_t i = 0;
  while (i < s.size()) {
    size_t n;
    ler_caracter_utf8(s, i, n);
    // ler_caracter goes by bit patterns alone and reads C0 80 as one character, hence this second
    // check. On failure only one byte is skipped, so a good character right after it is kept.
    if (utf8_valido(s.substr(i, n))) {
      r.append(s.substr(i, n));
      i += n;
    } else {
      r.append("\xEF\xBF\xBD");
      ++i;
    }
  }
  return r;
}

}  // namespace mercalo
