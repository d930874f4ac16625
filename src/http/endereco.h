// Absolute http and https addresses as the HTTP client reads them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace mercalo {

struct EnderecoHttp {
  bool https = false;
  std::string host;       // as written, "[...]" kept around an IPv6 address
  uint16_t porta = 80;
  std::string caminho;    // from the first "/" on, query included; "/" when empty

  uint16_t porta_por_omissao() const { return https ? 443 : 80; }
  // The Host header: the host alone on the scheme's default port, else host:port.
  std::string valor_host() const;
  // scheme://host:port, the unit that credentials are bound to.
  std::string origem() const;
};

// Reads an address beginning "http://" or "https://". The host part runs to
// the first "/", "?" or "#"; a fragment is dropped. A last ":" followed only
// by digits gives the port (above 65535: the scheme's default).
// Failure: "Endereço inválido: {}" (the address).
EnderecoHttp ler_endereco_http(std::string_view url);

// The address a Location header points to, from the address that answered:
// absolute as given; "//host..." with the current scheme; "/path" and
// "?query" on the same host and port; a relative path against the current
// path's folder.
std::string destino_do_redireccionamento(const EnderecoHttp& atual, std::string_view localizacao);

}  // namespace mercalo
