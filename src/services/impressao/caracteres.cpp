#include "services/impressao/caracteres.h"

#include <utility>

#include "core/unicode.h"

namespace mercalo::servicos {

namespace {

constexpr std::pair<char32_t, unsigned char> kCp850[] = {
    {U'ª', 0xA6}, {U'°', 0xF8}, {U'·', 0xFA}, {U'º', 0xA7}, {U'À', 0xB7}, {U'Á', 0xB5}, {U'Â', 0xB6},
    {U'Ã', 0xC7}, {U'Ä', 0x8E}, {U'Ç', 0x80}, {U'È', 0xD4}, {U'É', 0x90}, {U'Ê', 0xD2}, {U'Ì', 0xDE},
    {U'Í', 0xD6}, {U'Î', 0xD7}, {U'Ñ', 0xA5}, {U'Ò', 0xE3}, {U'Ó', 0xE0}, {U'Ô', 0xE2}, {U'Õ', 0xE5},
    {U'Ö', 0x99}, {U'Ù', 0xEB}, {U'Ú', 0xE9}, {U'Û', 0xEA}, {U'Ü', 0x9A}, {U'à', 0x85}, {U'á', 0xA0},
    {U'â', 0x83}, {U'ã', 0xC6}, {U'ä', 0x84}, {U'ç', 0x87}, {U'è', 0x8A}, {U'é', 0x82}, {U'ê', 0x88},
    {U'ë', 0x89}, {U'ì', 0x8D}, {U'í', 0xA1}, {U'î', 0x8C}, {U'ï', 0x8B}, {U'ñ', 0xA4}, {U'ò', 0x95},
    {U'ó', 0xA2}, {U'ô', 0x93}, {U'õ', 0xE4}, {U'ö', 0x94}, {U'ù', 0x97}, {U'ú', 0xA3}, {U'û', 0x96},
    {U'ü', 0x81}};

}  // namespace

std::string_view ascii_aproximado(char32_t c) {
  switch (c) {
    case 0xA0: case 0x2009: case 0x202F: return " ";
    case U'ª': case U'à': case U'á': case U'â': case U'ã': case U'ä': return "a";
    case U'«': case U'»': case U'“': case U'”': return "\"";
    case U'°': case U'º': case U'ò': case U'ó': case U'ô': case U'õ': case U'ö': return "o";
    case U'·': case U'–': case U'—': case U'−': return "-";
    case U'À': case U'Á': case U'Â': case U'Ã': case U'Ä': return "A";
    case U'Ç': return "C";
    case U'È': case U'É': case U'Ê': case U'Ë': return "E";
    case U'Ì': case U'Í': case U'Î': case U'Ï': return "I";
    case U'Ñ': return "N";
    case U'Ò': case U'Ó': case U'Ô': case U'Õ': case U'Ö': return "O";
    case U'×': return "x";
    case U'Ù': case U'Ú': case U'Û': case U'Ü': return "U";
    case U'ç': return "c";
    case U'è': case U'é': case U'ê': case U'ë': return "e";
    case U'ì': case U'í': case U'î': case U'ï': return "i";
    case U'ñ': return "n";
    case U'ù': case U'ú': case U'û': case U'ü': return "u";
    case U'‘': case U'’': return "'";
    case U'…': return "...";
    case U'€': return "EUR";
    default: return "?";
  }
}

std::string texto_impressora(std::string_view texto, bool acentos) {
  std::string r;
  r.reserve(texto.size());
  for (size_t i = 0; i < texto.size();) {
    size_t n;
    const char32_t c = ler_caracter_utf8(texto, i, n);
    // `n` is the number of bytes the decoder consumed, so the index moves by whole characters.
    i += n;
    if (c == U'\t' || c == U'\n' || c == U'\r') {
      r += ' ';
    } else if (c < 128) {
      r += char(c);
    } else {
      bool feito = false;
      // "São 5 €" becomes "S", byte 0xC6, "o 5 EUR" with accents on, and "Sao 5 EUR" with them
      // off.
      if (acentos)
        for (const auto& [letra, byte] : kCp850)
          if (letra == c) {
            r += char(byte);
            feito = true;
            break;
          }
      if (!feito) r += ascii_aproximado(c);
    }
  }
  return r;
}

}  // namespace mercalo::servicos
