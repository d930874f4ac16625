// Full Unicode upper-casing of UTF-8 text, by ICU's root-locale case mapping:
// the unconditional mappings of the Unicode data (special casings without a
// language or context condition included). ICU copies bytes that are not
// well-formed UTF-8 as they are.
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>

#include "core/erro.h"
#include "core/unicode.h"

namespace mercalo {

std::string maiusculas_unicode(std::string_view texto) {
  std::string r;
  r.reserve(texto.size());
  // A text in plain ASCII needs no table.
  bool ascii = true;
  for (char c : texto)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    for (char c : texto) r.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    return r;
  }
  icu::StringByteSink<std::string> destino(&r);
  UErrorCode estado = U_ZERO_ERROR;
  icu::CaseMap::utf8ToUpper("", 0, icu::StringPiece(texto.data(), int32_t(texto.size())), destino, nullptr, estado);
  if (U_FAILURE(estado)) throw Erro::msg(std::string("Falha ao converter texto em maiúsculas: ") + u_errorName(estado));
  return r;
}

}  // namespace mercalo
