// Which proxy, if any, an outgoing HTTP request goes through: the own proxy
// of the Internet settings, else (when the user follows the system) the
// proxy environment variables. Local and private destinations go direct.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace mercalo {

struct ProxyEscolhido {
  std::string host;
  uint16_t porta = 0;
  std::optional<std::string> autorizacao;  // the whole Proxy-Authorization value
  std::string origem;                      // "configurado", "HTTP_PROXY" or "HTTPS_PROXY"
};

// A proxy address as validar_proxy reads it.
struct EnderecoProxy {
  std::string host;
  uint16_t porta = 8080;
  std::optional<std::string> utilizador;
  std::optional<std::string> senha;
};

// The proxy for a request to `host` (as the client parsed it, without port);
// none for a direct connection. Never fails: unusable settings mean direct.
std::optional<ProxyEscolhido> proxy_para(std::string_view host, bool https);

// Reads "[http://][user[:password]@]host[:port][/...]"; the port defaults to
// 8080. Failures: "Só são aceites proxies HTTP (http://endereço:porta).",
// "Porta do proxy inválida: {}", "Indique o proxy como http://endereço:porta.".
EnderecoProxy validar_proxy(std::string_view texto);

// Whether the host matches a bypass list: entries separated by ",", ";" or
// blanks; "*" matches all; "a.b.c.d/N" is an IPv4 network; "d", ".d" and
// "*.d" match d and every name ending in ".d".
bool host_excluido(std::string_view host, std::string_view lista);

// "Basic " and the Base64 of user ":" password; none without a user.
std::optional<std::string> autorizacao_basica(const std::optional<std::string>& utilizador,
                                              const std::optional<std::string>& senha);

// The trimmed value of the first of the variables that is set; none when
// none is set or that first one is blank.
std::optional<std::string> variavel_proxy(std::initializer_list<const char*> nomes);

}  // namespace mercalo
