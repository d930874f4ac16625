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

// Nesting above this many levels of arrays and objects is refused when JSON
// is read, so no deep value ever enters the system.
inline constexpr size_t kProfundidadeJsonMaxima = 64;
// Writing walks values recursively; it refuses values nested deeper than
// this (built in the program, never read), so the stack stays bounded.
inline constexpr size_t kProfundidadeJsonEscrita = 256;

// Compact text of a value. Invalid UTF-8 in strings is replaced, never thrown.
// A value nested beyond kProfundidadeJsonEscrita is an Erro.
std::string json_compacto(const Json& valor);

// Parses a JSON text; a malformed text is Erro::Json with the parser's
// message; nesting beyond kProfundidadeJsonMaxima is an Erro with the
// sentence "O JSON recebido excede 64 níveis de encadeamento.". Every JSON
// that comes from outside is read here.
Json ler_json(std::string_view texto);

// Forgiving read of a stored optional JSON setting: NULL, text that is not
// valid JSON or is nested too deep reads as JSON null.
Json ler_json_ou_nulo(const std::optional<std::string>& texto);

// Levels of nesting of a value (a scalar 0, [] 1, [[1]] 2), counted without
// recursion; the count stops once it passes `limite`.
size_t profundidade_json(const Json& valor, size_t limite);

// A member of an object (a row read as JSON) as a string or as an integer;
// none when it is absent or holds another type.
std::optional<std::string> texto_do_membro(const Json& objeto, const char* chave);
std::optional<int64_t> inteiro_do_membro(const Json& objeto, const char* chave);
// A member of an object as it is; null when absent.
Json membro_ou_nulo(const Json& objeto, const char* chave);

// A number; null when it is not finite.
Json numero_ou_nulo(double valor);

}  // namespace mercalo
