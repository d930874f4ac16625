#include "web/ficheiros.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "web/tabela_web.h"

namespace mercalo::web {

namespace {

// Shown at "/" by a build without the embedded files when no folder is named.
constexpr std::string_view kSemFicheiros = R"html(<!doctype html>
<html lang="pt"><head><meta charset="utf-8"><title>Mercalo</title></head>
<body><p>Esta compilação do Mercalo não traz a aplicação: indique a pasta dela em MERCALO_WEB_DIR.</p></body></html>
)html";

std::optional<std::string> descomprimir(const EntradaWeb& e) {
  std::string plano(e.tamanho, '\0');
  size_t tamanho = plano.size();
  auto r = BrotliDecoderDecompress(e.brotli.size(), reinterpret_cast<const uint8_t*>(e.brotli.data()), &tamanho,
                                   reinterpret_cast<uint8_t*>(plano.data()));
  if (r != BROTLI_DECODER_RESULT_SUCCESS || tamanho != e.tamanho) return std::nullopt;
  return plano;
}

// A file under the folder, never outside it.
std::optional<std::string> ler_da_pasta(const std::filesystem::path& pasta, std::string_view caminho) {
  namespace fs = std::filesystem;
  if (caminho.find('\0') != std::string_view::npos) return std::nullopt;
  std::error_code erro;
  auto base = fs::weakly_canonical(pasta, erro);
  if (erro) return std::nullopt;
  auto alvo = fs::weakly_canonical(base / fs::path(caminho.substr(1)), erro);
  if (erro) return std::nullopt;
  auto [fim_base, _] = std::mismatch(base.begin(), base.end(), alvo.begin(), alvo.end());
  if (fim_base != base.end() || !fs::is_regular_file(alvo, erro)) return std::nullopt;
  std::ifstream f(alvo, std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream texto;
  texto << f.rdbuf();
  return texto.str();
}

}  // namespace

std::string tipo_por_extensao(std::string_view c) {
  auto termina = [&](std::string_view e) { return c.size() >= e.size() && c.substr(c.size() - e.size()) == e; };
  if (termina(".html")) return "text/html; charset=utf-8";
  if (termina(".js") || termina(".mjs")) return "text/javascript; charset=utf-8";
  if (termina(".css")) return "text/css; charset=utf-8";
  if (termina(".webmanifest")) return "application/manifest+json";
  if (termina(".json")) return "application/json";
  if (termina(".svg")) return "image/svg+xml";
  if (termina(".png")) return "image/png";
  if (termina(".jpg") || termina(".jpeg")) return "image/jpeg";
  if (termina(".ico")) return "image/x-icon";
  if (termina(".woff2")) return "font/woff2";
  return "application/octet-stream";
}

std::optional<FicheiroWeb> ler_ficheiro_web(std::string_view caminho) {
  if (caminho.empty() || caminho.front() != '/') return std::nullopt;
  if (caminho == "/") caminho = "/index.html";
  if (const char* pasta = std::getenv("MERCALO_WEB_DIR"); pasta && *pasta) {
    auto conteudo = ler_da_pasta(pasta, caminho);
    if (!conteudo) return std::nullopt;
    return FicheiroWeb{std::move(*conteudo), tipo_por_extensao(caminho)};
  }
  auto tabela = tabela_web();
  for (const auto& e : tabela) {
    if (e.caminho != caminho) continue;
    auto conteudo = descomprimir(e);
    if (!conteudo) return std::nullopt;
    return FicheiroWeb{std::move(*conteudo), tipo_por_extensao(caminho)};
  }
  if (tabela.empty() && caminho == "/index.html") return FicheiroWeb{std::string(kSemFicheiros), "text/html; charset=utf-8"};
  return std::nullopt;
}

}  // namespace mercalo::web
