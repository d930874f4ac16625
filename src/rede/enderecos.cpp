/*
 * Turns address texts into one canonical form and finds the addresses this machine uses towards
 * the Internet. The text functions share endereco_asio, so an IPv4-mapped address counts as IPv4
 * in all of them, and they differ in what they give for a text that is no address. ip_local asks
 * the system through a connected UDP socket per family and keeps no state between calls.
 */
#include "rede/enderecos.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/ip/address.hpp>
#include <asio/ip/address_v4.hpp>
#include <asio/ip/address_v6.hpp>
#include <cstring>

#include "http/endereco.h"

namespace mercalo::rede {

namespace {

// Uses the error-code form of make_address, so a text that does not parse gives none instead of an
// exception.
std::optional<asio::ip::address> endereco_asio(std::string_view texto) {
  asio::error_code ec;
  auto a = asio::ip::make_address(std::string(texto), ec);
  if (ec) return std::nullopt;
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  return a;
}

// Public addresses reached only through the default route; nothing is sent to them.
constexpr const char* kDestinoV4 = "8.8.8.8";
constexpr const char* kDestinoV6 = "2001:4860:4860::8888";

// The local address a UDP socket of that family gets when connected to the
// destination at port 80; none on any failure.
std::optional<std::string> local_para(int familia, const char* destino) {
  int s = ::socket(familia, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return std::nullopt;
  std::optional<std::string> r;
  // sockaddr_storage is large and aligned enough for either family, so one pair of buffers serves
  // both branches.
  sockaddr_storage alvo{}, local{};
  socklen_t tamanho;
  if (familia == AF_INET) {
    auto* a = reinterpret_cast<sockaddr_in*>(&alvo);
    a->sin_family = AF_INET;
    a->sin_port = htons(80);
    ::inet_pton(AF_INET, destino, &a->sin_addr);
    tamanho = sizeof(sockaddr_in);
  } else {
    auto* a = reinterpret_cast<sockaddr_in6*>(&alvo);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(80);
    ::inet_pton(AF_INET6, destino, &a->sin6_addr);
    tamanho = sizeof(sockaddr_in6);
  }
  socklen_t tamanho_local = sizeof local;
  // Connecting a datagram socket makes the system choose a route and bind a source address, which
  // getsockname reads back. With no route for the family connect fails and the result stays none.
  if (::connect(s, reinterpret_cast<sockaddr*>(&alvo), tamanho) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&local), &tamanho_local) == 0) {
    char texto[INET6_ADDRSTRLEN] = {};
    const void* bytes = familia == AF_INET ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&local)->sin_addr)
                                           : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr);
    if (::inet_ntop(familia, bytes, texto, sizeof texto)) r = texto;
  }
  ::close(s);
  return r;
}

}  // namespace

std::string ip_canonico(std::string_view endereco) {
  auto a = endereco_asio(endereco);
  return a ? a->to_string() : std::string(endereco);
}

std::optional<std::string> ler_ip(std::string_view texto) {
  auto a = endereco_asio(texto);
  if (!a) return std::nullopt;
  return a->to_string();
}

bool ip_de_loopback(std::string_view endereco) {
  auto a = endereco_asio(endereco);
  return a && a->is_loopback();
}

bool cifrado_ou_neste_computador(std::string_view url) {
  const EnderecoHttp e = ler_endereco_http(url);
  std::string_view host = e.host;
  // make_address takes no brackets, so "[::1]" has to become "::1" before the loopback test.
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  return e.https || ip_de_loopback(host);
}

std::vector<std::string> ip_local() {
  std::vector<std::string> r;
  if (auto v4 = local_para(AF_INET, kDestinoV4)) r.push_back(*v4);
  if (auto v6 = local_para(AF_INET6, kDestinoV6)) {
    auto a = endereco_asio(*v6);
    // The IPv6 address is parsed again to filter it; the IPv4 one above is taken as the system
    // gave it.
    if (a && a->is_v6() && !a->is_unspecified() && !a->is_loopback() && !a->to_v6().is_link_local())
      r.push_back(a->to_string());
  }
  return r;
}

}  // namespace mercalo::rede
