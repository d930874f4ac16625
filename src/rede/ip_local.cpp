/*
 * Finds this computer's own addresses by asking the system which source address it would use
 * towards a public one, first for IPv4 and then for IPv6. Each family is tried on its own socket,
 * so a machine without one of them still gets the other, and a machine without any route gets an
 * empty list.
 */
#include "rede/ip_local.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

namespace mercalo::rede {

namespace {

// The local address the system would use to reach that public address.
std::optional<std::string> extremo_local_udp(int familia, const char* publico) {
  int fd = ::socket(familia, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // A system without support for this family fails here, which counts as having no such address.
  if (fd < 0) return std::nullopt;
  sockaddr_storage destino{};
  socklen_t tamanho = 0;
  if (familia == AF_INET) {
    auto* a = reinterpret_cast<sockaddr_in*>(&destino);
    a->sin_family = AF_INET;
    a->sin_port = htons(53);
    inet_pton(AF_INET, publico, &a->sin_addr);
    tamanho = sizeof(sockaddr_in);
  } else {
    auto* a = reinterpret_cast<sockaddr_in6*>(&destino);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(53);
    inet_pton(AF_INET6, publico, &a->sin6_addr);
    tamanho = sizeof(sockaddr_in6);
  }
  std::optional<std::string> r;
  sockaddr_storage local{};
  socklen_t n = sizeof local;
  // connect on a UDP socket just fixes the peer and the route; getsockname then gives the source
  // address chosen. If either fails, the result stays none.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&destino), tamanho) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &n) == 0) {
    char texto[INET6_ADDRSTRLEN] = {};
    if (familia == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&local)->sin_addr, texto, sizeof texto);
      r = texto;
    } else {
      const in6_addr& a = reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr;
      // An address of these kinds is of no use to another computer of the shop, so r stays none
      // and the caller leaves it out.
      if (!IN6_IS_ADDR_UNSPECIFIED(&a) && !IN6_IS_ADDR_LOOPBACK(&a) && !IN6_IS_ADDR_LINKLOCAL(&a)) {
        inet_ntop(AF_INET6, &a, texto, sizeof texto);
        r = texto;
      }
    }
  }
  ::close(fd);
  return r;
}

}  // namespace

std::vector<std::string> ip_local() {
  std::vector<std::string> r;
  if (auto v4 = extremo_local_udp(AF_INET, "8.8.8.8")) r.push_back(*v4);
  if (auto v6 = extremo_local_udp(AF_INET6, "2001:4860:4860::8888")) r.push_back(*v6);
  return r;
}

}  // namespace mercalo::rede
