/*
 * Finds front-end files by name and returns them with their media type, asking the registered
 * reader first and the MERCALO_WEB_DIR folder second. The lookup has two stages:
 * procurar_ficheiro_web may return only a pointer to a brotli entry, and servir_ficheiro_web fills
 * in its bytes. A caller that can use the stored brotli stream stops at the first stage.
 * ler_ficheiro_web puts application paths on top of both. The registered reader is shared between
 * threads behind a mutex.
 */
#include "web/ficheiros.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "web/tabela_web.h"

namespace mercalo::web {

namespace {

// Shown at "/" in the window when neither embedded files nor a folder give
// the application (a build without the front-end and no MERCALO_WEB_DIR).
constexpr std::string_view kSemFicheiros = R"html(<!doctype html>
<html lang="pt"><head><meta charset="utf-8"><title>Mercalo</title></head>
<body><p>Esta compilação do Mercalo não traz a aplicação: indique a pasta dela em MERCALO_WEB_DIR.</p></body></html>
)html";

struct FicheirosEmbutidos {
  std::mutex m;
  LeitorFicheirosWeb leitor;
};
// A local static is built on first use, so registration works whatever the initialisation order of
// other globals.
FicheirosEmbutidos& ficheiros_embutidos() {
  static FicheirosEmbutidos f;
  return f;
}

// A file of the folder, never one outside it (links included).
std::optional<std::string> ler_da_pasta_web(const std::filesystem::path& pasta, const std::filesystem::path& relativo) {
  namespace fs = std::filesystem;
  std::error_code erro;
  auto base = fs::weakly_canonical(pasta, erro);
  if (erro) return std::nullopt;
  // Resolving links and dot segments first makes the comparison below judge where the file really
  // is.
  auto alvo = fs::weakly_canonical(base / relativo, erro);
  if (erro) return std::nullopt;
  // Paths are compared component by component: for base /srv/web, the target /srv/web2/a.js stops
  // at web against web2, where a plain text prefix test would have accepted it.
  auto [fim_base, _] = std::mismatch(base.begin(), base.end(), alvo.begin(), alvo.end());
  if (fim_base != base.end() || !fs::is_regular_file(alvo, erro)) return std::nullopt;
  std::ifstream in(alvo, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return bytes.str();
}

}  // namespace

std::optional<std::string> descomprimir_entrada_web(const EntradaWeb& e) {
  std::string plano(e.tamanho, '\0');
  // Passed in as the buffer's capacity and overwritten with the number of bytes produced, so a
  // stream shorter than the recorded size is caught below.
  size_t tamanho = plano.size();
  auto r = BrotliDecoderDecompress(e.brotli.size(), reinterpret_cast<const uint8_t*>(e.brotli.data()), &tamanho,
                                   reinterpret_cast<uint8_t*>(plano.data()));
  if (r != BROTLI_DECODER_RESULT_SUCCESS || tamanho != e.tamanho) return std::nullopt;
  return plano;
}

std::optional<FicheiroWeb> ler_ficheiro_embutido(std::string_view nome) {
  // Table paths carry a leading slash, while names arrive without one: "assets/x.js" is compared
  // as "/assets/x.js".
  const std::string caminho = "/" + std::string(nome);
  for (const auto& e : tabela_web())
    if (e.caminho == caminho) return FicheiroWeb{{}, tipo_mime(nome).value_or("application/octet-stream"), &e};
  return std::nullopt;
}

void registar_ficheiros_embutidos(LeitorFicheirosWeb leitor) {
  auto& f = ficheiros_embutidos();
  std::lock_guard lk(f.m);
  f.leitor = std::move(leitor);
}

std::optional<std::string> tipo_mime(std::string_view nome) {
  size_t ponto = nome.rfind('.');
  if (ponto == std::string_view::npos) return std::nullopt;
  // Only the last extension counts: "app.min.JS" gives "JS", lowered to "js" below. The lowering
  // touches ASCII letters only and does not depend on the locale.
  std::string ext(nome.substr(ponto + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  static const std::unordered_map<std::string, std::string> tabela = {
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"html", "text/html; charset=utf-8"},
      {"json", "application/json; charset=utf-8"},
      {"webmanifest", "application/manifest+json; charset=utf-8"},
      {"txt", "text/plain; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"ttf", "font/ttf"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"wasm", "application/wasm"},
  };
  auto it = tabela.find(ext);
  if (it == tabela.end()) return std::nullopt;
  return it->second;
}

std::optional<FicheiroWeb> procurar_ficheiro_web(std::string_view nome) {
  LeitorFicheirosWeb leitor;
  {
    auto& f = ficheiros_embutidos();
    std::lock_guard lk(f.m);
    // The reader is copied under the lock and called after its release, so a slow lookup does not
    // block other threads and a new registration cannot destroy it mid-call.
    leitor = f.leitor;
  }
  if (leitor)
    if (auto f = leitor(nome)) return f;
  const char* pasta = std::getenv("MERCALO_WEB_DIR");
  if (!pasta) return std::nullopt;
  // Only names inside the folder: relative, without a way up.
  std::filesystem::path relativo{std::string(nome)};
  // The test for ".." is on the text, so even "a..b.js" is refused. Backslashes are separators on
  // Windows, and a NUL would cut the path short at the system call.
  if (nome.empty() || relativo.is_absolute() || relativo.has_root_name() || nome.find("..") != std::string_view::npos ||
      nome.find('\\') != std::string_view::npos || nome.find('\0') != std::string_view::npos)
    return std::nullopt;
  // The checks above see only the name; this call also stops links that lead out of the folder.
  auto bytes = ler_da_pasta_web(pasta, relativo);
  if (!bytes) return std::nullopt;
  return FicheiroWeb{std::move(*bytes), tipo_mime(nome).value_or("application/octet-stream")};
}

std::optional<FicheiroWeb> servir_ficheiro_web(std::string_view nome) {
  auto f = procurar_ficheiro_web(nome);
  // Folder files already carry their bytes, and a miss passes through unchanged.
  if (!f || !f->embutida) return f;
  auto bytes = descomprimir_entrada_web(*f->embutida);
  if (!bytes) return std::nullopt;
  f->conteudo = std::move(*bytes);
  return f;
}

std::optional<FicheiroWeb> ler_ficheiro_web(std::string_view caminho) {
  if (!caminho.starts_with('/')) return std::nullopt;
  caminho.remove_prefix(1);
  const std::string nome = caminho.empty() ? std::string("index.html") : std::string(caminho);
  if (auto f = servir_ficheiro_web(nome)) return f;
  // The notice page needs both sources to be absent; when a folder is configured but lacks
  // index.html, the result is none.
  if (nome == "index.html" && tabela_web().empty() && !std::getenv("MERCALO_WEB_DIR"))
    return FicheiroWeb{std::string(kSemFicheiros), "text/html; charset=utf-8"};
  return std::nullopt;
}

}  // namespace mercalo::web
