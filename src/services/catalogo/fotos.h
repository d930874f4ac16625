// Article photos: a thumbnail and an image per article, kept as data URLs
// apart from the article rows, checked by their content before they are
// stored. Reached through the "fotos." area.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.h"
#include "state/estado.h"

namespace mercalo::servicos {

inline constexpr uint64_t kLimiteMiniatura = 61440;  // 60 KB
inline constexpr uint64_t kLimiteImagem = 614400;    // 600 KB

struct ImagemValidada {
  std::string tipo;   // "image/webp", "image/jpeg" or "image/png"
  std::string dados;  // the decoded bytes
};

// A data URL "data:{type};base64,{payload}" of a WebP, JPEG or PNG image of
// at most `limite` bytes whose bytes begin with its type's signature.
ImagemValidada validar_imagem(std::string_view texto, uint64_t limite);

// The "fotos." area: obter, miniaturas, guardar, apagar.
Json despachar_fotos(EstadoApp& estado, std::string_view sub, const Json& params);

}  // namespace mercalo::servicos
