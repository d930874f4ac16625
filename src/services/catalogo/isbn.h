// ISBN and GS1 check digits, shared by article saving and scanned-code
// reading.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace mercalo::servicos {

// The GS1 check digit of the digits before it: weights 3 and 1 alternating
// from the rightmost digit; (10 - sum mod 10) mod 10. For 12 digits this is
// the EAN-13 check digit. The text must hold ASCII digits only.
int digito_controlo_gs1(std::string_view digitos);

// Whether the text has the form of an ISBN once spaces and hyphens are
// removed: 13 digits starting 978 or 979, or 9 digits and a digit, X or x.
// No check digit is tested.
bool isbn_valido(std::string_view texto);

// The ISBN-13 (13 digits) of a valid ISBN-10 or ISBN-13, or none when the
// form or the check digit is wrong.
std::optional<std::string> normalizar_isbn(std::string_view texto);

}  // namespace mercalo::servicos
