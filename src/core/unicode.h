// Character-level helpers for UTF-8 text: trimming Unicode white space and
// counting characters (scalar values) rather than bytes.
#pragma once
#include <cstddef>
#include <string_view>

namespace mercalo {

// Whether a code point has the Unicode White_Space property.
bool espaco_unicode(char32_t c);

// The text without Unicode white space at both ends (NBSP, ideographic space
// and the rest, as well as the ASCII ones).
std::string_view aparar_unicode(std::string_view texto);

// Number of characters of well-formed UTF-8 text (continuation bytes are not counted).
size_t contar_caracteres(std::string_view texto);

}  // namespace mercalo
