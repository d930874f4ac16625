// The front-end files served to the desktop window and to browsers.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace mercalo::web {

struct FicheiroWeb {
  std::string conteudo;
  std::string tipo;  // media type
};

// The file at a path of the application ("/", "/index.html", "/assets/x.js");
// none when there is no such file.
std::optional<FicheiroWeb> ler_ficheiro_web(std::string_view caminho);

// Media type by file extension.
std::string tipo_por_extensao(std::string_view caminho);

}  // namespace mercalo::web
