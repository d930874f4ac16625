#include "web/ficheiros.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>

namespace mercalo::web {

namespace {

// Until the front-end application is embedded, the window shows this page.
constexpr std::string_view kPaginaInicial = R"html(<!doctype html>
<html lang="pt">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Mercalo</title>
<style>
body { font-family: system-ui, sans-serif; margin: 3rem; color: #1d2733; }
h1 { font-weight: 600; }
#estado { color: #55606e; }
</style>
</head>
<body>
<h1>Mercalo</h1>
<p id="estado">A ligar…</p>
<script>
// The page's three commands reach the back-end through the window's bridge,
// or through the browser door with the token of this start.
async function comando(cmd, args) {
  if (window.mercalo && window.mercalo.invocar) return window.mercalo.invocar(cmd, args || {});
  const token = new URLSearchParams(location.hash.slice(1)).get("token") || sessionStorage.getItem("mercalo-token");
  if (token) sessionStorage.setItem("mercalo-token", token);
  const r = await fetch("/janela/" + cmd, {
    method: "POST",
    headers: { "Content-Type": "application/json", "Authorization": "Bearer " + token },
    body: JSON.stringify(args || {}),
  });
  const corpo = await r.json();
  if (!r.ok) throw new Error(corpo.erro || ("HTTP " + r.status));
  return corpo;
}
comando("rpc", { method: "auth.sessao", params: null })
  .then(() => { document.getElementById("estado").textContent = "Ligado."; })
  .catch((e) => { document.getElementById("estado").textContent = String(e.message || e); });
</script>
</body>
</html>
)html";


struct FicheirosEmbutidos {
  std::mutex m;
  LeitorFicheirosWeb leitor;
};
FicheirosEmbutidos& ficheiros_embutidos() {
  static FicheirosEmbutidos f;
  return f;
}

}  // namespace

void registar_ficheiros_embutidos(LeitorFicheirosWeb leitor) {
  auto& f = ficheiros_embutidos();
  std::lock_guard lk(f.m);
  f.leitor = std::move(leitor);
}

std::optional<std::string> tipo_mime(std::string_view nome) {
  size_t ponto = nome.rfind('.');
  if (ponto == std::string_view::npos) return std::nullopt;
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

std::optional<FicheiroWeb> servir_ficheiro_web(std::string_view nome) {
  LeitorFicheirosWeb leitor;
  {
    auto& f = ficheiros_embutidos();
    std::lock_guard lk(f.m);
    leitor = f.leitor;
  }
  if (leitor)
    if (auto f = leitor(nome)) return f;
  const char* pasta = std::getenv("MERCALO_WEB_DIR");
  if (!pasta) return std::nullopt;
  // Only names inside the folder: relative, without a way up.
  std::filesystem::path relativo{std::string(nome)};
  if (nome.empty() || relativo.is_absolute() || relativo.has_root_name() || nome.find("..") != std::string_view::npos ||
      nome.find('\\') != std::string_view::npos || nome.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::ifstream in(std::filesystem::path(pasta) / relativo, std::ios::binary);
  std::error_code ec;
  if (!in || std::filesystem::is_directory(std::filesystem::path(pasta) / relativo, ec)) return std::nullopt;
  std::stringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return FicheiroWeb{bytes.str(), tipo_mime(nome).value_or("application/octet-stream")};
}

std::optional<FicheiroWeb> ler_ficheiro_web(std::string_view caminho) {
  while (caminho.starts_with('/')) caminho.remove_prefix(1);
  std::string nome = caminho.empty() ? std::string("index.html") : std::string(caminho);
  if (nome.find("..") != std::string::npos) return std::nullopt;
  if (auto f = servir_ficheiro_web(nome)) return f;
  if (nome == "index.html") return FicheiroWeb{std::string(kPaginaInicial), "text/html; charset=utf-8"};
  return std::nullopt;
}

}  // namespace mercalo::web
