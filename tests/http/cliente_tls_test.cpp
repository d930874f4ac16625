/*
 * Runs pedido_http against real servers on this machine's ports and checks both what the client
 * returns and what the servers received. Certificates come from test authorities, and the one a
 * test trusts decides whether a handshake can succeed. The checks go from trust and name matching
 * to redirects that change scheme, and then to proxies, where https is tunnelled and plain http is
 * forwarded. Request counts on the servers show that a refused call sent nothing.
 */
#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include "apoio/erro_de_teste.h"
#include "apoio/ambiente_proxy.h"
#include "apoio/certificados.h"
#include "apoio/servidores_falsos.h"
#include "core/erro.h"
#include "http/cliente.h"
#include "http/config_internet.h"

namespace mercalo {
namespace {

using teste::AutoridadeDeTeste;
using teste::ConfiarEm;
using teste::ProxyFalso;
using teste::ServicoFalso;

using teste::erro_de;

// Echoes caminho(), which leaves out the query: a request for /a?b=1 is answered "olá /a".
RespostaHttp ola(const PedidoHttp& p) { return RespostaHttp{200, "olá " + p.caminho(), {}}; }

class ClienteTls : public testing::Test {
 protected:
  // Built on first use and then shared by the tests of this fixture, so a certificate issued in
  // one place verifies wherever this authority is trusted.
  static AutoridadeDeTeste& autoridade() {
    static AutoridadeDeTeste a;
    return a;
  }
  teste::AmbienteDeProxyLimpo ambiente_;
};

TEST_F(ClienteTls, LigacaoSeguraComAAutoridadeDeConfianca) {
  ConfiarEm confianca(autoridade());
  // Both names are needed because the same server is reached by name and by address; with
  // "localhost" alone the second request would fail on an address mismatch.
  ServicoFalso servico(ola, autoridade().emitir({"localhost", "127.0.0.1"}));
  EXPECT_EQ(pedido_http("GET", servico.url("/a"), {}, std::nullopt, 5).corpo, "olá /a");
  EXPECT_EQ(pedido_http("GET", servico.url("/b", "127.0.0.1"), {}, std::nullopt, 5).corpo, "olá /b");
  // The port is part of Host because it is not the scheme's default.
  EXPECT_EQ(servico.pedidos()[0].cabecalho("host"), "localhost:" + std::to_string(servico.porta()));
}

TEST_F(ClienteTls, EnviaONomeDoServidor) {
  ConfiarEm confianca(autoridade());
  auto par = autoridade().emitir({"localhost"});
  auto ctx = contexto_tls_servidor(par.certificado_pem, par.chave_pem);
  // Static because the callback below is a plain function pointer, made by the leading +, and such
  // a lambda cannot capture a local variable.
  static std::string indicado;
  SSL_CTX_set_tlsext_servername_callback(ctx.get(), +[](SSL* ssl, int*, void*) {
    const char* nome = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    // OpenSSL returns null when the client sent no name, and a std::string must not be assigned a
    // null pointer.
    indicado = nome ? nome : "";
    return SSL_TLSEXT_ERR_OK;
  });
  teste::ServidorCru servidor(
      [](Ligacao& lig) {
        teste::ler_cabeca_crua(lig);
        lig.escrever("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
      },
      ctx);
  // The URL uses a name on purpose: TLS server name indication carries host names, not literal IP
  // addresses.
  pedido_http("GET", "https://localhost:" + std::to_string(servidor.porta()) + "/", {}, std::nullopt, 5);
  EXPECT_EQ(indicado, "localhost");
}

TEST_F(ClienteTls, RecusaAutoridadeDesconhecidaENomeErrado) {
  AutoridadeDeTeste outra("Outra autoridade");
  // Trusts only the second authority here, so a certificate from autoridade() has an unknown
  // issuer.
  ConfiarEm confianca(outra);
  ServicoFalso desconhecida(ola, autoridade().emitir());
  std::string e = erro_de([&] { pedido_http("GET", desconhecida.url(), {}, std::nullopt, 5); });
  EXPECT_TRUE(e.starts_with("Ligação segura a localhost falhou: ")) << e;
  // The handshake fails before any HTTP is written, so the server never sees a request.
  EXPECT_EQ(desconhecida.pedidos().size(), 0u);

  // Signed by the trusted authority, so the chain is accepted and the name is the one thing left
  // to fail. Calling by name and then by address gives two different reasons.
  ServicoFalso nome_errado(ola, outra.emitir({"outro.exemplo"}));
  e = erro_de([&] { pedido_http("GET", nome_errado.url(), {}, std::nullopt, 5); });
  EXPECT_EQ(e, "Ligação segura a localhost falhou: hostname mismatch");
  e = erro_de([&] { pedido_http("GET", nome_errado.url("/", "127.0.0.1"), {}, std::nullopt, 5); });
  EXPECT_EQ(e, "Ligação segura a 127.0.0.1 falhou: IP address mismatch");
  EXPECT_EQ(nome_errado.pedidos().size(), 0u);
}

TEST_F(ClienteTls, RedireccionamentoDeHttpsParaHttpRecusado) {
  ConfiarEm confianca(autoridade());
  ServicoFalso simples(ola);
  // The handler refers to simples, which is declared first and therefore outlives this server.
  ServicoFalso seguro([&](const PedidoHttp&) { return RespostaHttp{301, "", {{"Location", simples.url("/x")}}}; },
                      autoridade().emitir());
  // The request carries a credential that would travel unencrypted if the redirect were followed.
  EXPECT_EQ(erro_de([&] { pedido_http("GET", seguro.url(), {{"Authorization", "Bearer s"}}, std::nullopt, 5); }),
            "Redireccionamento de https para http recusado: " + simples.url("/x"));
  EXPECT_EQ(simples.pedidos().size(), 0u);

  // The other way is fine.
  ServicoFalso para_seguro([&](const PedidoHttp&) { return RespostaHttp{302, "", {{"Location", seguro.url("/")}}}; });
  ServicoFalso final_seguro(ola, autoridade().emitir());
  ServicoFalso sobe([&](const PedidoHttp&) { return RespostaHttp{302, "", {{"Location", final_seguro.url("/fim")}}}; });
  EXPECT_EQ(pedido_http("GET", sobe.url(), {}, std::nullopt, 5).corpo, "olá /fim");
}

TEST_F(ClienteTls, HttpsPeloProxyComConnect) {
  ConfiarEm confianca(autoridade());
  // TLS runs end to end through the tunnel, so the certificate has to match loja.exemplo, the
  // destination, and not the proxy's address.
  ServicoFalso servico(ola, autoridade().emitir({"loja.exemplo"}));
  ProxyFalso proxy;
  definir_proxy({.proxy = "http://ana:s1@127.0.0.1:" + std::to_string(proxy.porta())});
  std::string alvo = "loja.exemplo:" + std::to_string(servico.porta());

  EXPECT_EQ(pedido_http("GET", servico.url("/t", "loja.exemplo"), {}, std::nullopt, 5).corpo, "olá /t");
  ASSERT_EQ(proxy.cabecas().size(), 1u);
  // Compares the whole head, so an extra header in the CONNECT would fail the test. The
  // credentials are "ana:s1" in Base64, taken from the proxy's URL.
  EXPECT_EQ(proxy.cabecas()[0], "CONNECT " + alvo + " HTTP/1.1\r\nHost: " + alvo +
                                    "\r\nUser-Agent: Mercalo/1.4.2\r\nProxy-Authorization: Basic YW5hOnMx\r\n\r\n");
  // Inside the tunnel the proxy's credentials are not sent.
  EXPECT_EQ(servico.pedidos()[0].cabecalho("proxy-authorization"), std::nullopt);
  EXPECT_EQ(servico.pedidos()[0].cabecalho("host"), alvo);
}

TEST_F(ClienteTls, HttpSimplesPeloProxyComEnderecoCompleto) {
  ServicoFalso servico(ola);
  ProxyFalso proxy;
  // With no proxy configured, the process follows the environment, and this variable applies to
  // plain http destinations.
  ambiente_.definir("HTTP_PROXY", "http://eva:pw@127.0.0.1:" + std::to_string(proxy.porta()));
  std::string alvo = "loja.exemplo:" + std::to_string(servico.porta());

  EXPECT_EQ(pedido_http("GET", "http://" + alvo + "/a?b=1", {}, std::nullopt, 5).corpo, "olá /a");
  ASSERT_EQ(proxy.cabecas().size(), 1u);
  // Without a tunnel the proxy learns the destination from the request line, which therefore holds
  // the full URL; the service behind it still sees just the path and query.
  EXPECT_TRUE(proxy.cabecas()[0].starts_with("GET http://" + alvo + "/a?b=1 HTTP/1.1\r\nHost: " + alvo + "\r\n"))
      << proxy.cabecas()[0];
  EXPECT_NE(proxy.cabecas()[0].find("\r\nProxy-Authorization: Basic ZXZhOnB3\r\n"), std::string::npos);
  EXPECT_EQ(servico.pedidos()[0].alvo, "/a?b=1");

  // A local destination never goes through the proxy.
  EXPECT_EQ(pedido_http("GET", servico.url("/c"), {}, std::nullopt, 5).corpo, "olá /c");
  EXPECT_EQ(proxy.cabecas().size(), 1u);
}

}  // namespace
}  // namespace mercalo
