/*
 * Decides whether a request connects directly or through a proxy, and with which credentials.
 * proxy_para first lets local destinations go direct, then consults the configured proxy, and
 * turns to the environment variables only when none is configured and the settings follow the
 * system. Either source passes its bypass list through host_excluido and its address through
 * validar_proxy, whose exception becomes a direct connection. The file holds no state of its own:
 * settings and variables are read again on each call.
 */
#include "http/proxy.h"

#include <arpa/inet.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "http/config_internet.h"
#include "http/mensagem.h"

namespace mercalo {

namespace {

bool tem_espaco(std::string_view s) {
  // Steps by the length ler_caracter_utf8 leaves in n, so spaces outside ASCII are found too.
  for (size_t i = 0, n = 0; i < s.size(); i += n)
    if (espaco_unicode(ler_caracter_utf8(s, i, n))) return true;
  return false;
}

std::string normalizar_host(std::string_view host) {
  // inet_pton takes no brackets, so "[::1]" has to become "::1" before the address tests.
  if (host.starts_with("[")) host.remove_prefix(1);
  if (host.ends_with("]")) host.remove_suffix(1);
  return minusculas_ascii(host);
}

std::optional<uint32_t> ipv4(std::string_view texto) {
  in_addr a;
  if (inet_pton(AF_INET, std::string(texto).c_str(), &a) != 1) return std::nullopt;
  return ntohl(a.s_addr);
}

bool na_rede(uint32_t ip, uint32_t rede, unsigned bits) {
  // Handled apart because shifting a 32-bit value by 32 is undefined.
  if (bits == 0) return true;
  if (bits >= 32) return ip == rede;
  uint32_t mascara = ~uint32_t(0) << (32 - bits);
  return (ip & mascara) == (rede & mascara);
}

// Destinations that never go through a proxy: local names, single-label
// names, loopback, private and link-local addresses.
bool destino_local(const std::string& h) {
  if (h.empty() || h == "localhost" || h.ends_with(".localhost") || h.ends_with(".local")) return true;
  // The colon test keeps IPv6 literals, which have no dot, from passing as single-label names.
  if (h.find('.') == std::string::npos && h.find(':') == std::string::npos) return true;
  if (auto ip = ipv4(h)) {
    return *ip == 0 || na_rede(*ip, 0x0A000000, 8) || na_rede(*ip, 0x7F000000, 8) || na_rede(*ip, 0xAC100000, 12) ||
           na_rede(*ip, 0xC0A80000, 16) || na_rede(*ip, 0xA9FE0000, 16);
  }
  unsigned char a[16];
  if (inet_pton(AF_INET6, h.c_str(), a) == 1) {
    static const unsigned char zero[15] = {};
    bool tudo_zero = std::memcmp(a, zero, 15) == 0;
    if (tudo_zero && (a[15] == 0 || a[15] == 1)) return true;  // :: and ::1
    if ((a[0] & 0xFE) == 0xFC) return true;                     // fc00::/7
    if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) return true;     // fe80::/10
  }
  return false;
}

// Both arguments must already be in lower case, as host_excluido passes them, since the
// comparisons here are exact.
bool entrada_corresponde(const std::string& host, std::string_view entrada) {
  if (entrada == "*") return true;
  if (size_t barra = entrada.find('/'); barra != std::string_view::npos) {
    auto rede = ipv4(entrada.substr(0, barra));
    auto ip = ipv4(host);
    auto bits = ler_decimal(entrada.substr(barra + 1), 0xFFFFFFFFu);
    if (!rede || !ip || !bits) return false;
    // A prefix length above 32 behaves like 32, an exact address match.
    return na_rede(*ip, *rede, unsigned(std::min<uint64_t>(*bits, 33)));
  }
  std::string_view e = entrada;
  if (e.starts_with("*.")) e.remove_prefix(2);
  while (e.starts_with(".")) e.remove_prefix(1);
  if (e.empty()) return false;
  // The dot before the suffix is required: "example.com" matches "api.example.com" but not
  // "badexample.com".
  return host == e || (host.size() > e.size() && host.ends_with(e) && host[host.size() - e.size() - 1] == '.');
}

std::string base64(std::string_view dados) {
  // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
  // writes but leaves out of its count: 5 bytes need 8 + 1.
  std::vector<unsigned char> saida(4 * ((dados.size() + 2) / 3) + 1);
  int n = EVP_EncodeBlock(saida.data(), reinterpret_cast<const unsigned char*>(dados.data()), int(dados.size()));
  return std::string(reinterpret_cast<const char*>(saida.data()), size_t(n));
}

}  // namespace

EnderecoProxy validar_proxy(std::string_view texto) {
  std::string_view t = aparar_unicode(texto);
  while (t.ends_with("/")) t.remove_suffix(1);
  if (t.starts_with("http://")) t.remove_prefix(7);
  else if (t.find("://") != std::string_view::npos) throw erro_msg("Só são aceites proxies HTTP (http://endereço:porta).");

  EnderecoProxy r;
  // Splitting at the last "@" and then at the first ":" lets a password contain both:
  // "u:p@x@h:3128" gives user "u", password "p@x" and host "h".
  if (size_t arroba = t.rfind('@'); arroba != std::string_view::npos) {
    std::string_view info = t.substr(0, arroba);
    t = t.substr(arroba + 1);
    size_t dp = info.find(':');
    r.utilizador = std::string(info.substr(0, dp));
    if (dp != std::string_view::npos) r.senha = std::string(info.substr(dp + 1));
  }
  t = t.substr(0, t.find('/'));
  std::string_view host = t;
  size_t dp = t.rfind(':');
  // A colon right after another belongs to an IPv6 address, not a port: "[::1]" keeps the default
  // port, while "[::1]:3128" yields 3128.
  if (dp != std::string_view::npos && dp > 0 && t[dp - 1] != ':') {
    std::string_view porta = t.substr(dp + 1);
    auto p = ler_decimal(porta, 65535);
    if (!p) throw erro_msg("Porta do proxy inválida: " + std::string(porta));
    r.porta = uint16_t(*p);
    host = t.substr(0, dp);
  }
  if (host.starts_with("[")) host.remove_prefix(1);
  if (host.ends_with("]")) host.remove_suffix(1);
  // Port 0 gets here only when written out, since ler_decimal accepts it and the default is 8080.
  if (host.empty() || tem_espaco(host) || r.porta == 0) throw erro_msg("Indique o proxy como http://endereço:porta.");
  r.host = std::string(host);
  return r;
}

bool host_excluido(std::string_view host, std::string_view lista) {
  std::string h = normalizar_host(host);
  size_t i = 0;
  // The last entry sets i to size + 1, which ends the loop; an i equal to the size just gives an
  // empty entry, skipped below.
  while (i <= lista.size()) {
    size_t fim = lista.find_first_of(",; \t\r\n\f\v", i);
    if (fim == std::string_view::npos) fim = lista.size();
    std::string entrada = minusculas_ascii(aparar_unicode(lista.substr(i, fim - i)));
    if (!entrada.empty() && entrada_corresponde(h, entrada)) return true;
    i = fim + 1;
  }
  return false;
}

std::optional<std::string> autorizacao_basica(const std::optional<std::string>& utilizador,
                                              const std::optional<std::string>& senha) {
  if (!utilizador || utilizador->empty()) return std::nullopt;
  // A missing password still leaves the colon, so user "ana" is encoded as "ana:".
  return "Basic " + base64(*utilizador + ":" + senha.value_or(""));
}

std::optional<std::string> variavel_proxy(std::initializer_list<const char*> nomes) {
  for (const char* nome : nomes)
    if (const char* v = std::getenv(nome)) {
      std::string_view valor = aparar_unicode(v);
      // A variable that is set but blank ends the search, so an empty HTTPS_PROXY hides ALL_PROXY.
      if (valor.empty()) return std::nullopt;
      return std::string(valor);
    }
  return std::nullopt;
}

std::optional<ProxyEscolhido> proxy_para(std::string_view host_pedido, bool https) {
  std::string host = normalizar_host(host_pedido);
  if (destino_local(host)) return std::nullopt;

  ConfigInternet config = proxy_atual();
  // A configured proxy settles the matter: when its exceptions match or its address is invalid the
  // request goes direct, without trying the environment.
  if (!aparar_unicode(config.proxy).empty()) {
    if (host_excluido(host, config.excepcoes)) return std::nullopt;
    EnderecoProxy endereco;
    try {
      endereco = validar_proxy(config.proxy);
    } catch (const Erro&) {
      return std::nullopt;
    }
    // User and password are replaced independently, so a configured user can be paired with the
    // password from the address. Only the configured password goes through senha_do_proxy.
    auto utilizador = config.utilizador.empty() ? endereco.utilizador : config.utilizador;
    auto senha = config.senha.empty() ? endereco.senha : senha_do_proxy(config.senha);
    return ProxyEscolhido{endereco.host, endereco.porta, autorizacao_basica(utilizador, senha), "configurado"};
  }
  if (!config.do_sistema) return std::nullopt;

  // On this system the user's own proxy settings are the environment variables.
  auto valor = https ? variavel_proxy({"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
                     : variavel_proxy({"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"});
  if (!valor) return std::nullopt;
  // NO_PROXY applies to environment proxies alone; the configured one has config.excepcoes.
  if (host_excluido(host, variavel_proxy({"NO_PROXY", "no_proxy"}).value_or(""))) return std::nullopt;
  EnderecoProxy endereco;
  try {
    endereco = validar_proxy(*valor);
  } catch (const Erro&) {
    return std::nullopt;
  }
  // The origin follows the request's scheme, even when the value came from ALL_PROXY or a
  // lower-case variable.
  return ProxyEscolhido{endereco.host, endereco.porta, autorizacao_basica(endereco.utilizador, endereco.senha),
                        https ? "HTTPS_PROXY" : "HTTP_PROXY"};
}

}  // namespace mercalo
