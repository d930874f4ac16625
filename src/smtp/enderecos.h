// The address checks every e-mail sender shares: one address, and a
// recipient text that holds several.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace mercalo::smtp {

// Whether one address is acceptable once trimmed: one "@", not first; a "."
// after it, not right after it; no "." at the end; at most 254 bytes; only
// printable ASCII other than the double quote and ( ) , : ; < > [ \ ].
bool validar_email(std::string_view endereco);

// The addresses of a recipient text separated by ",", ";" or spaces, trimmed
// and in order; a blank text gives none. The first invalid address fails with
// "Endereço de email inválido: {}".
std::vector<std::string> lista_emails(std::string_view texto);

}  // namespace mercalo::smtp
