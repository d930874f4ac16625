// Full Unicode upper- and lower-casing of UTF-8 text, by ICU's root-locale case mapping:
// the unconditional mappings of the Unicode data (special casings without a
// language or context condition included). ICU copies bytes that are not
// well-formed UTF-8 as they are.
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>

#include "core/erro.h"
#include "core/unicode.h"

namespace mercalo {

namespace {

// Upper- or lower-cases the text; plain ASCII needs no table.
std::string mudar_caixa(std::string_view texto, bool maiusculas) {
  std::string r;
  r.reserve(texto.size());
  bool ascii = true;
  for (char c : texto)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    for (char c : texto) {
      if (maiusculas && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      if (!maiusculas && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      r.push_back(c);
    }
    return r;
  }
  icu::StringByteSink<std::string> destino(&r);
  UErrorCode estado = U_ZERO_ERROR;
  const icu::StringPiece origem(texto.data(), int32_t(texto.size()));
  if (maiusculas)
    icu::CaseMap::utf8ToUpper("", 0, origem, destino, nullptr, estado);
  else
    icu::CaseMap::utf8ToLower("", 0, origem, destino, nullptr, estado);
  if (U_FAILURE(estado))
    throw Erro::msg(std::string(maiusculas ? "Falha ao converter texto em maiúsculas: "
                                           : "Falha ao converter texto em minúsculas: ") +
                    u_errorName(estado));
  return r;
}

}  // namespace

std::string maiusculas_unicode(std::string_view texto) { return mudar_caixa(texto, true); }

std::string minusculas_unicode(std::string_view texto) { return mudar_caixa(texto, false); }

}  // namespace mercalo
