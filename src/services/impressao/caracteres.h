// The character set of receipt printers and pole displays: code page 850 for
// the accented letters of Portuguese, ASCII substitutes for everything else.
#pragma once
#include <string>
#include <string_view>

namespace mercalo::servicos {

// The ASCII stand-in of one character of 128 and above ("?" when none).
std::string_view ascii_aproximado(char32_t c);
// The printer bytes of a UTF-8 text: tab, line feed and carriage return become
// spaces; with `acentos` the accented letters go as code page 850 bytes.
std::string texto_impressora(std::string_view texto, bool acentos);

}  // namespace mercalo::servicos
