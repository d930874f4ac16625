/*
 * Checks how an http or https URL is split into scheme, host, port and path, and how a redirect's
 * Location is resolved against the current address. The two steps are separate: resolving yields a
 * URL as text, and parsing decides whether it is acceptable.
 */
#include <gtest/gtest.h>

#include "core/erro.h"
#include "http/endereco.h"

namespace mercalo {
namespace {

// A missing path becomes "/", and the fragment is dropped. A port that is not a number stays in
// the host, while 70000, out of range, is dropped and the scheme's default used.
TEST(EnderecoHttp, LeEsquemaHostPortaECaminho) {
  struct Caso {
    std::string url;
    bool https;
    std::string host;
    uint16_t porta;
    std::string caminho;
    // The Host header's value: it omits the port when it is the scheme's default, so https on 443
    // gives just the name.
    std::string valor_host;
  } casos[] = {
      {"https://agt.exemplo:8443/api?x=1", true, "agt.exemplo", 8443, "/api?x=1", "agt.exemplo:8443"},
      {"https://agt.exemplo:443/", true, "agt.exemplo", 443, "/", "agt.exemplo"},
      {"http://agt.exemplo", false, "agt.exemplo", 80, "/", "agt.exemplo"},
      {"http://agt.exemplo:x/a", false, "agt.exemplo:x", 80, "/a", "agt.exemplo:x"},
      {"https://agt.exemplo:70000/a", true, "agt.exemplo", 443, "/a", "agt.exemplo"},
      {"http://agt.exemplo?q=1#topo", false, "agt.exemplo", 80, "/?q=1", "agt.exemplo"},
      {"http://agt.exemplo/a/b#topo", false, "agt.exemplo", 80, "/a/b", "agt.exemplo"},
      {"http://[::1]:8080/x", false, "[::1]", 8080, "/x", "[::1]:8080"},
      {"http://[::1]/x", false, "[::1]", 80, "/x", "[::1]"},
  };
  for (const auto& c : casos) {
    auto e = ler_endereco_http(c.url);
    EXPECT_EQ(e.https, c.https) << c.url;
    EXPECT_EQ(e.host, c.host) << c.url;
    EXPECT_EQ(e.porta, c.porta) << c.url;
    EXPECT_EQ(e.caminho, c.caminho) << c.url;
    EXPECT_EQ(e.valor_host(), c.valor_host) << c.url;
  }
}

TEST(EnderecoHttp, RecusaOutrosEsquemasEHostVazio) {
  // The scheme must be in lower case here, and a port without a host is not enough.
  for (std::string url : {"ftp://agt.exemplo/", "https:///caminho", "http://", "HTTP://agt.exemplo/", "agt.exemplo",
                          "http://:8080/"}) {
    try {
      ler_endereco_http(url);
      // Reached only if the URL was accepted without an exception.
      ADD_FAILURE() << url;
    } catch (const Erro& e) {
      EXPECT_EQ(e.mensagem(), "Endereço inválido: " + url);
    }
  }
}

// "d?y=2" replaces what follows the last slash of /a/b/c, while "?y=2" keeps that path and changes
// the query. Results built on the current host carry its port, even 443. An ftp address comes back
// unchanged, as refusing it is the parser's task.
TEST(EnderecoHttp, DestinoDoRedireccionamento) {
  auto atual = ler_endereco_http("https://loja.exemplo/a/b/c?x=1");
  struct Caso {
    std::string localizacao, destino;
  } casos[] = {
      {"/novo", "https://loja.exemplo:443/novo"},
      {"HTTPS://outra.exemplo/x", "https://outra.exemplo/x"},
      {"http://outra.exemplo/x", "http://outra.exemplo/x"},
      {"//cdn.exemplo/f", "https://cdn.exemplo/f"},
      {"d?y=2", "https://loja.exemplo:443/a/b/d?y=2"},
      {"?y=2", "https://loja.exemplo:443/a/b/c?y=2"},
      {"ftp://outra.exemplo/", "ftp://outra.exemplo/"},
  };
  for (const auto& c : casos) EXPECT_EQ(destino_do_redireccionamento(atual, c.localizacao), c.destino) << c.localizacao;
}

}  // namespace
}  // namespace mercalo
