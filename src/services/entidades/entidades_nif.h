// Tax numbers (NIF) of customers and suppliers: the normal form they are
// stored and compared in, and the Angolan format rule.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace mercalo::servicos {

// The number of an unidentified consumer, shared by any number of entities.
inline constexpr std::string_view kNifGenerico = "999999999";

// Without white space (any Unicode space), hyphens and points, upper-cased;
// may come out empty. None stays none.
std::optional<std::string> normalizar_nif(const std::optional<std::string>& nif);

// The Angolan format: the generic number, 10 digits (a company), or the
// identity-card number of a person: 9 digits, 2 letters A-Z, 3 digits.
bool nif_valido(std::string_view nif);

}  // namespace mercalo::servicos
