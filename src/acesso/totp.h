// Time-based one-time passwords (HMAC-SHA1, 30-second steps, six digits) and
// the base32 text in which their secrets travel. Pure arithmetic: no state.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mercalo::acesso {

// The current 30-second step: floor(Unix seconds / 30), from the system's clock.
int64_t passo_totp();

// The six digits (leading zeros kept) of a secret at one step.
std::string valor_hotp(std::string_view segredo, int64_t passo);

// Whether the typed six digits are the code of that step; always false when a
// last accepted step is given and the step is not after it.
bool codigo_totp(std::string_view segredo, int64_t passo, std::optional<int64_t> ultimo, std::string_view digitos);

struct Conferencia {
  bool confere = false;
  int64_t passo = 0;
};
// Keeps the ASCII digits of the typed code; with exactly six, tries the steps
// atual - 1, atual and atual + 1 in that order and gives the first that matches.
Conferencia conferir_totp(std::string_view segredo, std::string_view codigo, std::optional<int64_t> ultimo,
                          int64_t atual);

// The characters "0" to "9" of the text, in order.
std::string apenas_digitos(std::string_view texto);

// RFC 4648 alphabet, upper case, no "=" padding.
std::string base32_codificar(std::string_view bytes);
// Lenient: skips white space, "-" and "=" anywhere, folds a-z to upper case,
// drops leftover bits; none when another character is found.
std::optional<std::string> base32_descodificar(std::string_view texto);

}  // namespace mercalo::acesso
