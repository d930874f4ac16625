// Small text helpers shared by every area: dates read from text, hexadecimal,
// UTF-8 checks and opening an address in the user's browser.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/relogio.h"

namespace mercalo {

// A date at the start of a text ("2025-03-07T10:15:00" gives 7 March 2025);
// none when the first 10 bytes are not a valid "%Y-%m-%d" date.
std::optional<Data> data_do_texto(std::string_view texto);

// Parses exactly "%Y-%m-%d" (10 characters); none when it is not a real date.
std::optional<Data> ler_data_iso(std::string_view texto);

// Whether a text, once trimmed, is blank (no date) or a real "%Y-%m-%d" date:
// the one rule of every date a call stores.
bool data_ou_branco(std::string_view texto);

// Refuses a text that data_ou_branco does not take, naming the field with its underscores read as blanks: "Data inválida
// em data fim: «01/12/2026» (AAAA-MM-DD)."
void exigir_data(std::string_view texto, std::string_view campo);

// An optional date parameter: absent or blank gives none; otherwise the
// trimmed text when it is a valid date, else "Data inválida: {texto}".
std::optional<std::string> data_opcional(const std::optional<std::string>& valor);

// An optional text without white space at both ends; none when absent or
// blank.
std::optional<std::string> texto_opcional(const std::optional<std::string>& valor);

// Lower-case hexadecimal of bytes, high nibble first.
std::string para_hex(std::span<const unsigned char> bytes);
std::string para_hex(std::string_view bytes);

// Whether the text is one or more ASCII digits and nothing else.
bool so_digitos(std::string_view texto);

// ASCII white space removed at both ends: for protocol text, keys and
// encoded data only. Text a person typed is trimmed with aparar_unicode.
std::string_view aparar(std::string_view texto);

// The text with its ASCII letters in upper (lower) case; every other byte,
// those of accented letters included, stays as it is.
std::string maiusculas_ascii(std::string_view texto);
std::string minusculas_ascii(std::string_view texto);

// A quantity for messages: the shortest decimal text that reads back as the
// same number, never in exponent form (3, 2.5, 0.1).
std::string decimal_curto(double valor);

// Numbers named in a sentence: "57", "57 e 58", "57, 58 e 59"; of `total`,
// only the first `nomeados` of `numeros`, then how many more ("1, 2, 3 e mais
// 40").
std::string numeros_por_extenso(const std::vector<int64_t>& numeros, int64_t total, size_t nomeados);

// Whether the bytes are well-formed UTF-8.
bool utf8_valido(std::string_view texto);

// Opens an address with the user's default handler (xdg-open), without
// waiting for it. Fails only when the program cannot be started.
void abrir_navegador(const std::string& endereco);

}  // namespace mercalo
