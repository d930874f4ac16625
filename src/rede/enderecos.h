// IP addresses as the network servers see them: the canonical text of an
// address, forwarded addresses read from headers, and this machine's own
// addresses on the way to the Internet.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mercalo::rede {

// An IPv4-mapped IPv6 address (::ffff:a.b.c.d) as the IPv4 address a.b.c.d;
// any other address as it is, in its usual text (dotted IPv4, RFC 5952 IPv6).
// A text that is no address comes back unchanged.
std::string ip_canonico(std::string_view endereco);
// A plain IPv4 or IPv6 address (no port, no brackets) through ip_canonico;
// none for anything else.
std::optional<std::string> ler_ip(std::string_view texto);
// Whether the text is a loopback address (127.0.0.0/8, ::1).
bool ip_de_loopback(std::string_view endereco);

// Whether an address keeps what travels to it out of clear sight: https, or
// plain http to a loopback address written as such (127.0.0.0/8, [::1]),
// which only a service on this computer answers (the fakes of the tests).
// A name such as "localhost" is not taken. An address the HTTP client
// cannot read is an Erro ("Endereço inválido: {}").
bool cifrado_ou_neste_computador(std::string_view url);

// This machine's addresses on the routes to the Internet: the IPv4 one first
// when there is one, then the IPv6 one unless it is ::, ::1 or link-local.
// Nothing is sent: the system only picks the outgoing interface.
std::vector<std::string> ip_local();

}  // namespace mercalo::rede
