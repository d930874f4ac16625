// Full Unicode upper- and lower-casing of UTF-8 text, by ICU's root-locale case mapping:
// the unconditional mappings of the Unicode data (special casings without a
// language or context condition included; lower-casing also applies the
// final-sigma rule). ICU copies bytes that are not well-formed UTF-8 as they are.
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>

#include "core/erro.h"
#include "core/unicode.h"

namespace mercalo {

namespace {

// Full case mapping of either direction; plain ASCII needs no table.
std::string mudar_caixa_unicode(std::string_view texto, bool para_maiusculas) {
  std::string r;
  r.reserve(texto.size());
  bool ascii = true;
  for (char c : texto) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    const char de = para_maiusculas ? 'a' : 'A', para = para_maiusculas ? 'A' : 'a';
    for (char c : texto) r.push_back(c >= de && c <= de + 25 ? char(c - de + para) : c);
    return r;
  }
  icu::StringByteSink<std::string> destino(&r);
  UErrorCode estado = U_ZERO_ERROR;
  const icu::StringPiece origem(texto.data(), int32_t(texto.size()));
  if (para_maiusculas)
    icu::CaseMap::utf8ToUpper("", 0, origem, destino, nullptr, estado);
  else
    icu::CaseMap::utf8ToLower("", 0, origem, destino, nullptr, estado);
  if (U_FAILURE(estado))
    throw Erro::msg(std::string(para_maiusculas ? "Falha ao converter texto em maiúsculas: "
                                                : "Falha ao converter texto em minúsculas: ") +
                    u_errorName(estado));
  return r;
}

}  // namespace

std::string maiusculas_unicode(std::string_view texto) { return mudar_caixa_unicode(texto, true); }

std::string minusculas_unicode(std::string_view texto) { return mudar_caixa_unicode(texto, false); }

}  // namespace mercalo
