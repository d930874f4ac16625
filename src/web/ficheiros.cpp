#include "web/ficheiros.h"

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

}  // namespace

std::string tipo_por_extensao(std::string_view c) {
  auto termina = [&](std::string_view e) { return c.size() >= e.size() && c.substr(c.size() - e.size()) == e; };
  if (termina(".html")) return "text/html; charset=utf-8";
  if (termina(".js") || termina(".mjs")) return "text/javascript; charset=utf-8";
  if (termina(".css")) return "text/css; charset=utf-8";
  if (termina(".json") || termina(".webmanifest")) return "application/json";
  if (termina(".svg")) return "image/svg+xml";
  if (termina(".png")) return "image/png";
  if (termina(".ico")) return "image/x-icon";
  if (termina(".woff2")) return "font/woff2";
  return "application/octet-stream";
}

std::optional<FicheiroWeb> ler_ficheiro_web(std::string_view caminho) {
  if (caminho == "/" || caminho == "/index.html")
    return FicheiroWeb{std::string(kPaginaInicial), "text/html; charset=utf-8"};
  return std::nullopt;
}

}  // namespace mercalo::web
