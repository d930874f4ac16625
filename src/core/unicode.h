// Character-level helpers for UTF-8 text: trimming Unicode white space and
// counting characters (scalar values) rather than bytes.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace mercalo {

// Whether a code point has the Unicode White_Space property.
bool espaco_unicode(char32_t c);

// The text without Unicode white space at both ends (NBSP, ideographic space
// and the rest, as well as the ASCII ones).
std::string_view aparar_unicode(std::string_view texto);

// Number of characters of well-formed UTF-8 text (continuation bytes are not counted).
size_t contar_caracteres(std::string_view texto);

// A field's key as messages name it: underscores read as blanks
// ("pessoa_contacto" gives "pessoa contacto").
std::string nome_do_campo(std::string_view chave);

// Refuses a text of more than `maximo` characters once trimmed, naming the
// field with its underscores read as blanks: "Texto demasiado longo em
// pessoa contacto (até 120 caracteres)."
void exigir_comprimento(std::string_view texto, size_t maximo, std::string_view campo);

// Byte length of the first n characters, counted as contar_caracteres counts
// them; the whole length when the text is shorter.
size_t bytes_dos_primeiros(std::string_view texto, size_t n);
// The text when it has at most n characters, else its first n and "…".
std::string cortado(std::string_view texto, size_t n);

// The code point that starts at byte `i` and its length in bytes (`n`); a
// malformed byte counts as one character of its own (its byte value).
char32_t ler_caracter_utf8(std::string_view texto, size_t i, size_t& n);
// The text with each byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD.
std::string utf8_substituido(std::string_view texto);

// The upper-case ASCII letter of a Portuguese accented letter of either case
// (À Á Â Ã give A, Ç gives C, É Ê give E, Í gives I, Ó Ô Õ give O, Ú gives U);
// 0 for any other character.
char sem_acento_pt(char32_t c);

// Full Unicode upper-casing: every character by its unconditional mapping,
// some into several characters (ß gives SS, ﬁ gives FI); malformed bytes are
// copied as they are.
std::string maiusculas_unicode(std::string_view texto);
// Full Unicode lower-casing, the same way (É gives é, final Σ gives ς).
std::string minusculas_unicode(std::string_view texto);

// Whether a code point is a letter or a digit in the Unicode sense: the
// Alphabetic property, or a number of the general categories Nd, Nl and No
// (so ñ, ª, º and ² are, and the currency signs are not).
bool letra_ou_digito_unicode(char32_t c);

}  // namespace mercalo
