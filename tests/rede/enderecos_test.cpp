/*
 * Checks how address texts are normalised, parsed and classed as loopback against a fixed table,
 * then checks the form of the addresses the running machine reports.
 */
#include <gtest/gtest.h>

#include <asio/ip/address.hpp>

#include "rede/enderecos.h"

namespace mercalo::rede {
namespace {

TEST(EnderecosRede, FormaCanonicaELeitura) {
  struct Caso {
    std::string texto, canonico;
    std::optional<std::string> lido;
    bool loopback;
  } casos[] = {
      {"::ffff:192.168.1.20", "192.168.1.20", "192.168.1.20", false},
      {"::FFFF:127.0.0.1", "127.0.0.1", "127.0.0.1", true},
      {"127.8.0.1", "127.8.0.1", "127.8.0.1", true},
      {"2001:DB8:0:0:0:0:0:1", "2001:db8::1", "2001:db8::1", false},
      {"::1", "::1", "::1", true},
      {"palavra", "palavra", std::nullopt, false},
      {"[::1]", "[::1]", std::nullopt, false},
      {"10.0.0.1:80", "10.0.0.1:80", std::nullopt, false},
      {"", "", std::nullopt, false},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(ip_canonico(c.texto), c.canonico) << c.texto;
    EXPECT_EQ(ler_ip(c.texto), c.lido) << c.texto;
    EXPECT_EQ(ip_de_loopback(c.texto), c.loopback) << c.texto;
  }
}

TEST(EnderecosRede, EnderecosLocaisSoDeRotasParaFora) {
  // What the machine has varies; the shape does not: at most one address of
  // each family, IPv4 first, never a loopback, unspecified or link-local IPv6.
  auto r = ip_local();
  ASSERT_LE(r.size(), 2u);
  for (size_t i = 0; i < r.size(); ++i) {
    asio::error_code ec;
    auto a = asio::ip::make_address(r[i], ec);
    ASSERT_FALSE(ec) << r[i];
    // Printing the parsed address must give the same text, which shows that the entry was already
    // in canonical form.
    EXPECT_EQ(a.to_string(), r[i]);
    if (a.is_v6()) {
      EXPECT_FALSE(a.is_loopback() || a.is_unspecified() || a.to_v6().is_link_local()) << r[i];
    } else {
      EXPECT_EQ(i, 0u);
    }
  }
  if (r.size() == 2) {
    EXPECT_TRUE(asio::ip::make_address(r[1]).is_v6());
  }
}

}  // namespace
}  // namespace mercalo::rede
