// A long answer of the window's bridge cut into pieces (the page puts them
// together again, see ponte.js): the value with its long arrays and objects
// empty and its long strings "", then the pieces that fill them in, in order,
// each the JSON text of { c, itens | campos | texto } and about `limite`
// bytes at most (an item or member alone longer than that is cut in turn).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace mercalo::janela {

// An answer whose text is longer than this crosses the bridge in pieces of about this size.
inline constexpr size_t kBytesPorPeca = size_t(1) << 20;

struct EmPecas {
  std::string esqueleto;  // JSON text
  std::vector<std::string> pecas;
};

// From an answer that is a value.
EmPecas repartir(const Json& valor, size_t limite = kBytesPorPeca);

// From an answer that is already compact text (as json_compacto writes it):
// the same pieces as repartir of its value, cut from the text as it is read,
// its items copied as they stand, without a value of the whole ever built.
EmPecas repartir_texto(std::string_view texto, size_t limite = kBytesPorPeca);

}  // namespace mercalo::janela
