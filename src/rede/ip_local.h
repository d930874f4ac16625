// This computer's network addresses, as the other computers of the shop
// would reach it.
#pragma once
#include <string>
#include <vector>

namespace mercalo::rede {

// At most two: the IPv4 one, then the IPv6 one (left out when it is
// unspecified, loopback or link-local). Each is the local end of a UDP socket
// connected, without sending anything, to a public address.
std::vector<std::string> ip_local();

}  // namespace mercalo::rede
