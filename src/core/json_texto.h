// JSON written straight as compact text, without a Json tree: long lists of
// rows are written this way from their statement and carried as text to the
// answer's body. The text is the one json_compacto writes for the same value
// (strings escaped as it escapes them, floats in its shortest form), so a
// reader never sees which way an answer was built.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/json.h"

namespace mercalo {

// Appends a string (valid UTF-8) quoted and escaped.
void escrever_texto_json(std::string& saida, std::string_view texto);
void escrever_inteiro_json(std::string& saida, int64_t valor);
// A float as json_compacto writes it (7.0, 0.1, 1e+300); null when not finite.
void escrever_real_json(std::string& saida, double valor);
// A value kept as JSON text in a column goes out as that value: its compact
// text, or none when the text does not parse (it then goes out as a string).
std::optional<std::string> json_guardado(std::string_view texto);

// What a call answers: a value, or the compact text of one already written.
// The text goes to the answer's body as it is; it is read back into a value
// only for a caller that needs the value.
class RespostaJson {
 public:
  // Anything a Json is made of (a Json, nullptr, a string, a number...).
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, RespostaJson> && std::is_constructible_v<Json, T &&>)
  RespostaJson(T&& valor) : conteudo_(std::in_place_index<0>, std::forward<T>(valor)) {}

  // `texto` must be one whole compact JSON value.
  static RespostaJson de_texto(std::string texto) { return RespostaJson(Texto{std::move(texto)}); }

  // The value when the answer is one; none when it is text.
  const Json* valor_se_houver() const { return std::get_if<0>(&conteudo_); }
  // The compact text (written now for a value).
  std::string texto() &&;
  // The value (read from the text when it is text).
  Json valor() &&;

 private:
  struct Texto {
    std::string texto;
  };
  explicit RespostaJson(Texto t) : conteudo_(std::in_place_index<1>, std::move(t)) {}
  std::variant<Json, Texto> conteudo_;
};

}  // namespace mercalo
