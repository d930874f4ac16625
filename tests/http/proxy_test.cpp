/*
 * Checks how the proxy for a destination is chosen and described. validar_proxy parses an address,
 * host_excluido applies an exception list, autorizacao_basica builds the credentials header and
 * variavel_proxy reads the environment; proxy_para gives the combined decision. Local destinations
 * go direct, then the configured proxy decides, and the environment counts only when none is
 * configured and the settings follow the system. The settings, the password decipherer and the
 * environment are shared by the process, so the proxy_para tests start from a cleaned environment
 * and set what they need.
 */
#include <gtest/gtest.h>

#include "apoio/ambiente_proxy.h"
#include "core/erro.h"
#include "http/config_internet.h"
#include "http/proxy.h"

namespace mercalo {
namespace {

using teste::AmbienteDeProxyLimpo;

// Flattens a choice into one string so the tables can compare origin, address and credentials at
// once; no proxy becomes "directo".
std::string texto(const std::optional<ProxyEscolhido>& p) {
  if (!p) return "directo";
  return p->origem + " " + p->host + ":" + std::to_string(p->porta) + (p->autorizacao ? " " + *p->autorizacao : "");
}

TEST(ValidarProxy, LeEnderecosERecusaOsMaus) {
  struct Caso {
    std::string texto;
    std::string esperado;  // "host porta [utilizador [senha]]" or the sentence
  } casos[] = {
      {"proxy.exemplo", "proxy.exemplo 8080"},
      {"http://proxy.exemplo:3128/", "proxy.exemplo 3128"},
      {"  http://proxy.exemplo:3128//  ", "proxy.exemplo 3128"},
      {"proxy.exemplo:+3128/caminho", "proxy.exemplo 3128"},
      {"ana:segredo@proxy.exemplo:3128", "proxy.exemplo 3128 ana segredo"},
      {"ana@proxy.exemplo", "proxy.exemplo 8080 ana"},
      {"a:b:c@d@proxy.exemplo:1", "proxy.exemplo 1 a b:c@d"},
      {"[::1]:3128", "::1 3128"},
      {"[2001:db8::1]", "2001:db8::1 8080"},
      {"https://proxy.exemplo:3128", "Só são aceites proxies HTTP (http://endereço:porta)."},
      {"socks5://proxy.exemplo:1080", "Só são aceites proxies HTTP (http://endereço:porta)."},
      {"proxy.exemplo:abc", "Porta do proxy inválida: abc"},
      {"proxy.exemplo:", "Porta do proxy inválida: "},
      {"proxy.exemplo:65536", "Porta do proxy inválida: 65536"},
      {"proxy.exemplo:0", "Indique o proxy como http://endereço:porta."},
      {"", "Indique o proxy como http://endereço:porta."},
      {"ana@", "Indique o proxy como http://endereço:porta."},
      {"proxy exemplo:8080", "Indique o proxy como http://endereço:porta."},
      {"proxy\xC2\xA0" "exemplo", "Indique o proxy como http://endereço:porta."},  // no-break space
  };
  for (const auto& c : casos) {
    std::string obtido;
    try {
      auto e = validar_proxy(c.texto);
      obtido = e.host + " " + std::to_string(e.porta);
      // User and password are appended only when present, so a missing one differs from the
      // expected text of a case that has it.
      if (e.utilizador) obtido += " " + *e.utilizador;
      if (e.senha) obtido += " " + *e.senha;
    } catch (const Erro& e) {
      obtido = e.mensagem();
    }
    EXPECT_EQ(obtido, c.esperado) << c.texto;
  }
}

TEST(HostExcluido, RegrasDaListaDeExcepcoes) {
  struct Caso {
    // Case, brackets around the host and leading dots in a rule make no difference. Semicolons,
    // commas, spaces and tabs separate rules. "*" alone excludes every host, but "*." excludes
    // none, and a star inside a rule is not a wildcard.
    std::string host, lista;
    bool excluido;
  } casos[] = {
      {"d.exemplo", "*.d.exemplo; 10.0.0.0/8", true},
      {"loja.d.exemplo", "*.d.exemplo; 10.0.0.0/8", true},
      {"10.1.2.3", "*.d.exemplo; 10.0.0.0/8", true},
      {"oud.exemplo", "*.d.exemplo; 10.0.0.0/8", false},
      {"11.1.2.3", "*.d.exemplo; 10.0.0.0/8", false},
      {"loja.d.exemplo", ".d.exemplo", true},
      {"D.Exemplo", "..D.EXEMPLO", true},
      {"[loja.d.exemplo]", "d.exemplo", true},
      {"c.exemplo", "a.exemplo,b.exemplo\tc.exemplo", true},
      {"qualquer.exemplo", "*", true},
      {"qualquer.exemplo", "*.", false},
      {"qualquer.exemplo", " ,; ", false},
      {"192.168.0.1", "192.168.0.0/33", false},
      {"192.168.0.0", "192.168.0.0/40", true},
      {"8.8.8.8", "0.0.0.0/0", true},
      {"nome.exemplo", "0.0.0.0/0", false},
      {"10.0.0.1", "10.0.0.0/x", false},
      {"fe80::1", "fe80::/10", false},
      {"172.31.255.255", "172.16.0.0/12", true},
      {"172.32.0.0", "172.16.0.0/12", false},
      {"a.exemplo", "*.a.*", false},
  };
  for (const auto& c : casos) EXPECT_EQ(host_excluido(c.host, c.lista), c.excluido) << c.host << " | " << c.lista;
}

TEST(AutorizacaoBasica, UtilizadorESenhaEmBase64) {
  EXPECT_EQ(autorizacao_basica("ana", "s1"), "Basic YW5hOnMx");
  // The colon stays when there is no password: the encoded text is "ana:".
  EXPECT_EQ(autorizacao_basica("ana", std::nullopt), "Basic YW5hOg==");
  // Without a user there is no header, even if a password is given.
  EXPECT_EQ(autorizacao_basica("", "s1"), std::nullopt);
  EXPECT_EQ(autorizacao_basica(std::nullopt, "s1"), std::nullopt);
}

TEST(ProxyPara, DestinosLocaisVaoSempreDirectos) {
  AmbienteDeProxyLimpo ambiente;
  definir_proxy({.proxy = "http://proxy.exemplo:3128"});
  // These go direct although a proxy is configured and the exception list is empty. They include
  // names without a dot, .local and .localhost names, and private, loopback and link-local
  // addresses.
  for (std::string host : {"", "localhost", "caixa.localhost", "caixa.local", "servidor", "LOCALHOST", "192.168.1.10",
                           "10.9.9.9", "127.0.0.1", "172.16.5.5", "172.31.0.1", "169.254.1.1", "0.0.0.0", "::",
                           "[::1]", "fd00::1", "fc00::1", "fe80::1", "febf::1"})
    EXPECT_EQ(texto(proxy_para(host, true)), "directo") << host;
  for (std::string host : {"loja.exemplo", "172.32.0.1", "8.8.8.8", "2001:db8::1", "fec0::1", "caixa.locale"})
    EXPECT_EQ(texto(proxy_para(host, true)), "configurado proxy.exemplo:3128") << host;
}

TEST(ProxyPara, ProxyConfiguradoComExcepcoesECredenciais) {
  AmbienteDeProxyLimpo ambiente;
  // Acts as a tell-tale: a case that wrongly fell back to the environment would show HTTPS_PROXY
  // and env.exemplo in its result.
  ambiente.definir("HTTPS_PROXY", "http://env.exemplo:1");
  // Deciphers one known value and reports failure for any other, so the cases cover both outcomes.
  definir_decifrador_senha([](const std::string& s) -> std::optional<std::string> {
    if (s == "mcs1:bom") return "decifrada";
    return std::nullopt;
  });
  // A configured user replaces the one in the URL, but the URL's password remains unless a
  // separate one is set: bruno with no password of his own gives "bruno:s1". A password with no
  // user produces no credentials. A blank proxy counts as not configured, which is the one case
  // here that reaches the environment.
  struct Caso {
    ConfigInternet config;
    std::string host;
    std::string esperado;
  } casos[] = {
      {{.proxy = "p.exemplo", .excepcoes = "*.d.exemplo; 10.0.0.0/8"}, "d.exemplo", "directo"},
      {{.proxy = "p.exemplo", .excepcoes = "*.d.exemplo; 10.0.0.0/8"}, "x.d.exemplo", "directo"},
      {{.proxy = "p.exemplo", .excepcoes = "*.d.exemplo; 10.0.0.0/8"}, "oud.exemplo", "configurado p.exemplo:8080"},
      // An unusable own proxy means a direct connection, not the environment's.
      {{.proxy = "https://p.exemplo"}, "loja.exemplo", "directo"},
      {{.proxy = "   "}, "loja.exemplo", "HTTPS_PROXY env.exemplo:1"},
      {{.proxy = "http://ana:s1@p.exemplo:3128"}, "loja.exemplo", "configurado p.exemplo:3128 Basic YW5hOnMx"},
      {{.proxy = "http://ana:s1@p.exemplo:3128", .utilizador = "bruno"},
       "loja.exemplo",
       "configurado p.exemplo:3128 Basic YnJ1bm86czE="},
      {{.proxy = "http://ana:s1@p.exemplo:3128", .utilizador = "bruno", .senha = "mcs1:bom"},
       "loja.exemplo",
       "configurado p.exemplo:3128 Basic YnJ1bm86ZGVjaWZyYWRh"},
      // A password that cannot be deciphered counts as empty.
      {{.proxy = "http://ana:s1@p.exemplo:3128", .utilizador = "bruno", .senha = "mcs1:mau"},
       "loja.exemplo",
       "configurado p.exemplo:3128 Basic YnJ1bm86"},
      {{.proxy = "p.exemplo:3128", .senha = "mcs1:bom"}, "loja.exemplo", "configurado p.exemplo:3128"},
  };
  for (const auto& c : casos) {
    // Replaces the process-wide setting for each case, while the environment variable stays set
    // throughout.
    definir_proxy(c.config);
    EXPECT_EQ(texto(proxy_para(c.host, true)), c.esperado) << c.config.proxy << " " << c.host;
  }
}

TEST(ProxyPara, SemDecifradorSoSenhasSimplesPassam) {
  AmbienteDeProxyLimpo ambiente;
  // A password without the mcs1: prefix is used as it stands.
  definir_proxy({.proxy = "p.exemplo", .utilizador = "bruno", .senha = "s1"});
  EXPECT_EQ(texto(proxy_para("loja.exemplo", false)), "configurado p.exemplo:8080 Basic YnJ1bm86czE=");
  definir_proxy({.proxy = "p.exemplo", .utilizador = "bruno", .senha = "mcs1:AAAA"});
  // The header encodes "bruno:", so the ciphered text itself is never sent to the proxy as a
  // password.
  EXPECT_EQ(texto(proxy_para("loja.exemplo", false)), "configurado p.exemplo:8080 Basic YnJ1bm86");
}

// The first variable defined decides, even when blank or unusable: a blank HTTPS_PROXY hides
// https_proxy, and a socks5 one does not fall back to ALL_PROXY. Likewise an empty NO_PROXY hides
// a no_proxy of "*".
TEST(ProxyPara, VariaveisDeAmbienteQuandoSeSegueOSistema) {
  struct Caso {
    std::vector<std::pair<std::string, std::string>> variaveis;
    bool do_sistema;
    bool https;
    // The origin names the upper-case variable for the scheme, whichever one supplied the value:
    // ALL_PROXY on an https call is reported as HTTPS_PROXY.
    std::string esperado;
  } casos[] = {
      {{{"https_proxy", "http://e.exemplo:3128"}}, true, true, "HTTPS_PROXY e.exemplo:3128"},
      {{{"HTTPS_PROXY", "  "}, {"https_proxy", "http://e.exemplo:3128"}}, true, true, "directo"},
      {{{"HTTPS_PROXY", "http://a.exemplo:1"}, {"https_proxy", "http://b.exemplo:2"}}, true, true,
       "HTTPS_PROXY a.exemplo:1"},
      {{{"https_proxy", "http://e.exemplo:3128"}}, false, true, "directo"},
      {{{"https_proxy", "http://e.exemplo:3128"}}, true, false, "directo"},
      {{{"HTTP_PROXY", "eva:pw@e.exemplo"}}, true, false, "HTTP_PROXY e.exemplo:8080 Basic ZXZhOnB3"},
      {{{"all_proxy", "e.exemplo:9"}}, true, false, "HTTP_PROXY e.exemplo:9"},
      {{{"ALL_PROXY", "e.exemplo:9"}}, true, true, "HTTPS_PROXY e.exemplo:9"},
      {{{"HTTPS_PROXY", "e.exemplo:9"}, {"NO_PROXY", "outra.exemplo, .loja.exemplo"}}, true, true, "directo"},
      {{{"HTTPS_PROXY", "e.exemplo:9"}, {"no_proxy", "*"}}, true, true, "directo"},
      {{{"HTTPS_PROXY", "e.exemplo:9"}, {"NO_PROXY", ""}, {"no_proxy", "*"}}, true, true, "HTTPS_PROXY e.exemplo:9"},
      {{{"HTTPS_PROXY", "socks5://e.exemplo:9"}, {"ALL_PROXY", "e.exemplo:9"}}, true, true, "directo"},
  };
  for (const auto& c : casos) {
    // Created inside the loop so that variables from one case do not reach the next.
    AmbienteDeProxyLimpo ambiente;
    for (const auto& [nome, valor] : c.variaveis) ambiente.definir(nome, valor);
    // No proxy of its own is set, so do_sistema alone decides whether the variables are consulted.
    definir_proxy({.do_sistema = c.do_sistema});
    std::string descricao;
    for (const auto& [nome, valor] : c.variaveis) descricao += nome + "=" + valor + " ";
    EXPECT_EQ(texto(proxy_para("loja.exemplo", c.https)), c.esperado) << descricao << c.https;
  }
}

TEST(VariavelProxy, PrimeiraDefinidaDecideMesmoEmBranco) {
  AmbienteDeProxyLimpo ambiente;
  EXPECT_EQ(variavel_proxy({"HTTP_PROXY", "http_proxy"}), std::nullopt);
  // The blanks and the tab around the value are trimmed from the result.
  ambiente.definir("http_proxy", "  http://b.exemplo \t");
  EXPECT_EQ(variavel_proxy({"HTTP_PROXY", "http_proxy"}), "http://b.exemplo");
  // Defined but empty still ends the search: the result is no value, although http_proxy remains
  // set.
  ambiente.definir("HTTP_PROXY", "");
  EXPECT_EQ(variavel_proxy({"HTTP_PROXY", "http_proxy"}), std::nullopt);
}

}  // namespace
}  // namespace mercalo
