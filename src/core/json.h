// JSON conventions of the whole system, in one place:
// - objects are maps ordered by key (ascending byte order), whatever order
//   they were built or read in; a key repeated in a text keeps its last value;
// - integers stay integers; floats are written in the shortest form that
//   reads back exactly, whole floats with ".0" (7.0);
// - stored and sent JSON is compact (no spaces or line breaks).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace mercalo {

using Json = nlohmann::json;

// Compact text of a value. Invalid UTF-8 in strings is replaced, never thrown.
std::string json_compacto(const Json& valor);

// Parses a JSON text; a malformed text is Erro::Json with the parser's message.
Json ler_json(std::string_view texto);

// Forgiving read of a stored optional JSON setting: NULL or text that is not
// valid JSON reads as JSON null.
Json ler_json_ou_nulo(const std::optional<std::string>& texto);

// A member of an object (a row read as JSON) as a string or as an integer;
// none when it is absent or holds another type.
std::optional<std::string> texto_do_membro(const Json& objeto, const char* chave);
std::optional<int64_t> inteiro_do_membro(const Json& objeto, const char* chave);
// A member of an object as it is; null when absent.
Json membro_ou_nulo(const Json& objeto, const char* chave);

// A number; null when it is not finite.
Json numero_ou_nulo(double valor);

}  // namespace mercalo
