/*
 * Splits an http or https address into scheme, host, port and path by plain text search, and turns
 * a Location value into an absolute address. The result of the second is text meant to go through
 * ler_endereco_http again, which checks its scheme and drops its fragment.
 */
#include "http/endereco.h"

#include <cctype>

#include "core/erro.h"
#include "core/texto.h"
#include "http/mensagem.h"

namespace mercalo {

namespace {

// Whether a text starts with a URI scheme followed by "://".
bool tem_esquema(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && (std::isalnum(static_cast<unsigned char>(t[i])) || t[i] == '+' || t[i] == '-' || t[i] == '.'))
    ++i;
  // The `i > 0` test comes first so that t[0] is not read from an empty text. "pasta/x" stops at
  // "/" and fails the "://" test.
  return i > 0 && std::isalpha(static_cast<unsigned char>(t[0])) && t.substr(i, 3) == "://";
}

}  // namespace

std::string EnderecoHttp::valor_host() const {
  return porta == porta_por_omissao() ? host : host + ":" + std::to_string(porta);
}

std::string EnderecoHttp::origem() const {
  return std::string(https ? "https" : "http") + "://" + host + ":" + std::to_string(porta);
}

EnderecoHttp ler_endereco_http(std::string_view url) {
  auto invalido = [&] { return erro_msg("Endereço inválido: " + std::string(url)); };
  EnderecoHttp e;
  std::string_view resto;
  if (url.starts_with("https://")) {
    e.https = true;
    resto = url.substr(8);
  } else if (url.starts_with("http://")) {
    resto = url.substr(7);
  } else {
    throw invalido();
  }
  e.porta = e.porta_por_omissao();
  size_t fim_host = resto.find_first_of("/?#");
  std::string_view parte_host = resto.substr(0, fim_host);
  std::string_view caminho = fim_host == std::string_view::npos ? std::string_view{} : resto.substr(fim_host);
  caminho = caminho.substr(0, caminho.find('#'));
  if (caminho.empty() || caminho.front() != '/') e.caminho.push_back('/');
  e.caminho.append(caminho);

  size_t dp = parte_host.rfind(':');
  std::string_view depois = dp == std::string_view::npos ? std::string_view{} : parte_host.substr(dp + 1);
  // "[::1]:8080" splits into "[::1]" and 8080. In "[::1]" the last colon is followed by "1]",
  // which is not all digits, so the whole text stays the host.
  if (!depois.empty() && depois.find_first_not_of("0123456789") == std::string_view::npos) {
    e.host = std::string(parte_host.substr(0, dp));
    if (auto p = ler_decimal(depois, 65535); p) e.porta = uint16_t(*p);
  } else {
    e.host = std::string(parte_host);
  }
  if (e.host.empty()) throw invalido();
  return e;
}

std::string destino_do_redireccionamento(const EnderecoHttp& atual, std::string_view loc) {
  std::string esquema = atual.https ? "https" : "http";
  if (tem_esquema(loc)) {
    // The scheme is case-insensitive; the client's prefixes are lower case.
    size_t fim = loc.find("://");
    return minusculas_ascii(loc.substr(0, fim)) + std::string(loc.substr(fim));
  }
  // Tested before the single "/", which would otherwise take "//b/x" for a path on the current
  // host.
  if (loc.starts_with("//")) return esquema + ":" + std::string(loc);
  std::string base = esquema + "://" + atual.host + ":" + std::to_string(atual.porta);
  if (loc.starts_with("/")) return base + std::string(loc);
  std::string_view caminho = atual.caminho;
  // The query goes first because it may hold a "/": from "/a/b?u=/c", the location "d" must give
  // "/a/d".
  caminho = caminho.substr(0, caminho.find('?'));
  if (loc.starts_with("?")) return base + std::string(caminho) + std::string(loc);
  return base + std::string(caminho.substr(0, caminho.rfind('/') + 1)) + std::string(loc);
}

}  // namespace mercalo
