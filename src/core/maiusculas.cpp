// Full Unicode case mapping of UTF-8 text, by ICU's root-locale case mapping:
// the unconditional mappings of the Unicode data (special casings without a
// language condition included), and the character properties read from the
// same tables. ICU copies bytes that are not well-formed UTF-8 as they are.
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>

#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"

namespace mercalo {

namespace {

// One case mapping of the whole text; a text in plain ASCII needs no table.
std::string mudar_caixa_unicode(std::string_view texto, bool para_maiusculas) {
  bool ascii = true;
  for (char c : texto)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return para_maiusculas ? maiusculas_ascii(texto) : minusculas_ascii(texto);
  std::string r;
  r.reserve(texto.size());
  icu::StringByteSink<std::string> destino(&r);
  UErrorCode estado = U_ZERO_ERROR;
  const icu::StringPiece origem(texto.data(), int32_t(texto.size()));
  if (para_maiusculas)
    icu::CaseMap::utf8ToUpper("", 0, origem, destino, nullptr, estado);
  else
    icu::CaseMap::utf8ToLower("", 0, origem, destino, nullptr, estado);
  if (U_FAILURE(estado))
    throw Erro::msg(std::string("Falha ao converter texto em ") + (para_maiusculas ? "maiúsculas: " : "minúsculas: ") +
                    u_errorName(estado));
  return r;
}

}  // namespace

std::string maiusculas_unicode(std::string_view texto) { return mudar_caixa_unicode(texto, true); }

std::string minusculas_unicode(std::string_view texto) { return mudar_caixa_unicode(texto, false); }

bool letra_ou_digito_unicode(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  const auto cp = static_cast<UChar32>(c);
  if (u_isUAlphabetic(cp)) return true;
  const int8_t tipo = u_charType(cp);
  return tipo == U_DECIMAL_DIGIT_NUMBER || tipo == U_LETTER_NUMBER || tipo == U_OTHER_NUMBER;
}

}  // namespace mercalo
