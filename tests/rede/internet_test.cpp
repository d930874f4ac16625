// This computer's Internet settings: what internet.guardar stores (and never
// shows), the proxy in effect for the maker's web site, refusals that save
// nothing, a failed write, and the settings read at start-up.
#include "rede/internet.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "apoio/ambiente_proxy.h"
#include "apoio/loja_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "apoio/servidores_falsos.h"
#include "core/base64.h"
#include "http/cliente.h"
#include "http/config_internet.h"
#include "http/proxy.h"
#include "segredos/segredos.h"
#include "services/atualizacao/config_atualizacao.h"

namespace mercalo {
namespace {

// GoogleTest builds a new fixture for each test, so no test starts from another one's store.
// Members are constructed in declaration order: ambiente exists before loja and is destroyed after
// it.
class DefinicoesInternet : public ::testing::Test {
 protected:
  teste::AmbienteDeProxyLimpo ambiente;
  teste::LojaDeTeste loja;

  void SetUp() override {
    // The file holds only the enciphered password, while a request through the proxy needs the
    // plain one. This hook does the conversion, and it is in place before a test saves anything.
    definir_decifrador_senha([](const std::string& g) { return segredos::decifrar_valor(g).valor; });
    loja.entrar_como_admin();
  }
  std::filesystem::path internet_json() { return loja.estado().pasta_dados / "internet.json"; }
  Json ficheiro() { return ler_json(teste::ler_ficheiro(internet_json())); }
  // Ordered by id, so back() is the newest row. Tests of refused or failed saves use the row count
  // to show that nothing was recorded.
  Json linhas_internet() {
    return loja.pool().obter().linhas("SELECT utilizador_id, detalhe FROM auditoria WHERE acao = 'INTERNET' ORDER BY id");
  }
};

// The cases run in order against the same store, and each starts from what the previous one saved.
// The second and third expect the first one's password to be still there, so reordering them
// breaks the test.
TEST_F(DefinicoesInternet, GuardarGuardaCifraEMostraOEfectivo) {
  const Json com_credenciais = {{"endereco", "p.exemplo:3128"}, {"origem", "configurado"}, {"autenticacao", true}};
  const Json sem_credenciais = {{"endereco", "p.exemplo:3128"}, {"origem", "configurado"}, {"autenticacao", false}};
  const std::string com_proxy = "Ligação à Internet pelo proxy http://p.exemplo:3128";
  const std::string sem_proxy = "Ligação à Internet: sem proxy próprio";
  // Outer spaces are trimmed from proxy, utilizador and excepcoes but kept in senha, where they
  // are part of the password. In the last case " \t " trims to an empty proxy, and with do_sistema
  // false there is nothing left to use, so efectivo is null.
  struct Caso {
    Json params;
    std::optional<std::string> senha;  // the plain password that must be stored; none: none stored
    Json esperado;                     // members of the answer
    std::string detalhe;
  } casos[] = {
      {{{"proxy", "  http://p.exemplo:3128  "}, {"utilizador", " ana "}, {"senha", "  s3gr3d0 com espaços "},
        {"excepcoes", " interno.exemplo "}},
       "  s3gr3d0 com espaços ",
       {{"proxy", "http://p.exemplo:3128"}, {"utilizador", "ana"}, {"tem_senha", true},
        {"excepcoes", "interno.exemplo"}, {"do_sistema", true}, {"efectivo", com_credenciais}},
       com_proxy},
      // No senha, or a null one: the stored password stays.
      {{{"proxy", "http://p.exemplo:3128"}, {"utilizador", "ana"}, {"do_sistema", false}},
       "  s3gr3d0 com espaços ",
       {{"utilizador", "ana"}, {"tem_senha", true}, {"excepcoes", ""}, {"do_sistema", false}, {"efectivo", com_credenciais}},
       com_proxy},
      {{{"proxy", "http://p.exemplo:3128"}, {"utilizador", "ana"}, {"senha", nullptr}},
       "  s3gr3d0 com espaços ",
       {{"tem_senha", true}, {"do_sistema", true}},
       com_proxy},
      // An empty one removes it.
      {{{"proxy", "http://p.exemplo:3128"}, {"senha", ""}},
       std::nullopt,
       {{"utilizador", ""}, {"tem_senha", false}, {"efectivo", sem_credenciais}},
       com_proxy},
      {{{"proxy", " \t "}, {"do_sistema", false}},
       std::nullopt,
       {{"proxy", ""}, {"tem_senha", false}, {"do_sistema", false}, {"efectivo", nullptr}},
       sem_proxy},
  };
  size_t linhas = 0;
  std::string senha_anterior;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.params.dump());
    const Json r = loja.chamar("internet.guardar", c.params);
    // Compares just the members the case lists; the others in the answer are free to differ.
    for (const auto& [chave, valor] : c.esperado.items()) EXPECT_EQ(r[chave], valor) << chave;
    // The site's update page is the update check's official origin.
    EXPECT_EQ(r["origem_actualizacoes"], "https://mercalo.ao/actualizacoes");
    // Compared with the constant as well as the literal, so a change to the constant alone also
    // fails here.
    EXPECT_EQ(r["origem_actualizacoes"], servicos::kOrigemOficialAtualizacoes);
    EXPECT_FALSE(r.contains("senha"));
    // Reading the state afterwards must give exactly what the save answered.
    EXPECT_EQ(loja.chamar("internet.estado"), r);

    // The file: the five members in order, the password enciphered, mode 0600.
    const std::string texto = teste::ler_ficheiro(internet_json());
    const Json f = ler_json(texto);
    // Offset 4 fits an indented file: a brace, a newline and two spaces come before the name.
    // Compact JSON would put it at 1.
    EXPECT_EQ(texto.find("\"proxy\""), 4u);
    EXPECT_LT(texto.find("\"utilizador\""), texto.find("\"senha\""));
    EXPECT_LT(texto.find("\"senha\""), texto.find("\"excepcoes\""));
    EXPECT_LT(texto.find("\"excepcoes\""), texto.find("\"do_sistema\""));
    EXPECT_EQ(f["proxy"], r["proxy"]);
    EXPECT_EQ(f["do_sistema"], r["do_sistema"]);
    // The settings in force must equal what a fresh read of the file gives, so a restart would not
    // change them.
    EXPECT_EQ(proxy_atual(), ler_config_internet(internet_json()));
    struct stat st {};
    ASSERT_EQ(::stat(internet_json().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string senha = f["senha"];
    if (c.senha) {
      ASSERT_TRUE(senha.starts_with("mcs1:"));
      // The password is checked by deciphering what was stored, not by comparing cipher texts.
      EXPECT_EQ(segredos::decifrar_valor(senha).valor, *c.senha);
      // contains must come first: c is const, so operator[] cannot add a missing member and may
      // not be used to look for one.
      if (!c.params.contains("senha") || c.params["senha"].is_null()) {
        // A kept password must keep its very cipher text, not merely decipher to the same value.
        // The first case sends a password, so senha_anterior is filled before it is compared here.
        EXPECT_EQ(senha, senha_anterior);
      }
      EXPECT_EQ(texto.find("s3gr3d0"), std::string::npos);
    } else {
      EXPECT_EQ(senha, "");
    }
    senha_anterior = senha;

    const Json auditoria = linhas_internet();
    // Each accepted save adds exactly one row. The assertion also stops the test before back()
    // could be called on an empty list.
    ASSERT_EQ(auditoria.size(), ++linhas);
    EXPECT_EQ(auditoria.back()["utilizador_id"], 1);
    EXPECT_EQ(auditoria.back()["detalhe"], c.detalhe);
  }
  // The plain password was in no answer and in no audit row.
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT count(*) FROM auditoria WHERE detalhe LIKE '%s3gr3d0%' "
                                        "OR antes LIKE '%s3gr3d0%' OR depois LIKE '%s3gr3d0%'"),
            0);
  // do_sistema absent is stored as true.
  EXPECT_EQ(loja.chamar("internet.guardar", Json::object())["do_sistema"], true);
  EXPECT_EQ(ficheiro()["do_sistema"], true);
}

TEST_F(DefinicoesInternet, ProxyRecusadoNaoGuardaNada) {
  // Gives the refusals something to damage. Each refused call below also sends an empty senha,
  // which on its own would remove the stored "x", so an unchanged file shows that no part of the
  // call was applied.
  loja.chamar("internet.guardar", {{"proxy", "http://p.exemplo:3128"}, {"senha", "x"}});
  const std::string antes = teste::ler_ficheiro(internet_json());
  const ConfigInternet em_vigor = proxy_atual();
  struct {
    const char* proxy;
    const char* erro;
  } casos[] = {
      {"https://p.exemplo:3128", "Só são aceites proxies HTTP (http://endereço:porta)."},
      {"socks5://p.exemplo:1080", "Só são aceites proxies HTTP (http://endereço:porta)."},
      {"http://p.exemplo:99999", "Porta do proxy inválida: 99999"},
      {"p.exemplo:porta", "Porta do proxy inválida: porta"},
      {"http://[]:3128", "Indique o proxy como http://endereço:porta."},
      {"p exemplo:3128", "Indique o proxy como http://endereço:porta."},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(loja.erro("internet.guardar", {{"proxy", c.proxy}, {"senha", ""}}), c.erro) << c.proxy;
    EXPECT_EQ(teste::ler_ficheiro(internet_json()), antes);
    EXPECT_EQ(proxy_atual(), em_vigor);
    // The one row belongs to the accepted save at the top.
    EXPECT_EQ(linhas_internet().size(), 1u);
  }
}

TEST_F(DefinicoesInternet, EfectivoDoSiteSegueAsDefinicoes) {
  ambiente.definir("HTTPS_PROXY", "http://u:s@sistema.exemplo:8888");
  ambiente.definir("HTTP_PROXY", "http://sistema.exemplo:8080");
  // The site is reached over https, so HTTPS_PROXY is chosen although HTTP_PROXY is set too. The
  // credentials u:s show up only as autenticacao true, not in endereco.
  const Json do_sistema = {{"endereco", "sistema.exemplo:8888"}, {"origem", "HTTPS_PROXY"}, {"autenticacao", true}};
  const Json proprio = {{"endereco", "p.exemplo:3128"}, {"origem", "configurado"}, {"autenticacao", true}};
  // Each case passes its settings in full, since members left out do not keep their earlier
  // values. In the last case ".mercalo.ao" covers the host mercalo.ao itself, and the result is a
  // direct connection even though do_sistema is then true and the system has a proxy.
  struct {
    Json params;
    Json efectivo;
  } casos[] = {
      {Json::object(), do_sistema},
      {{{"do_sistema", false}}, nullptr},
      {{{"proxy", "http://ana:x@p.exemplo:3128"}, {"do_sistema", false}}, proprio},
      // Another host listed as an exception goes direct; the site still takes the proxy.
      {{{"proxy", "http://ana:x@p.exemplo:3128"}, {"excepcoes", "outro.exemplo"}}, proprio},
      {{{"proxy", "http://ana:x@p.exemplo:3128"}, {"excepcoes", "outro.exemplo, .mercalo.ao"}}, nullptr},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(loja.chamar("internet.guardar", c.params)["efectivo"], c.efectivo) << c.params.dump();
    EXPECT_EQ(loja.chamar("internet.estado")["efectivo"], c.efectivo) << c.params.dump();
  }
  // These three checks run under the last case's settings: outro.exemplo is in the exceptions,
  // mais.exemplo is not and still takes the configured proxy.
  EXPECT_FALSE(proxy_para("outro.exemplo", true).has_value());
  EXPECT_TRUE(proxy_para("mais.exemplo", true).has_value());
  EXPECT_EQ(rede::proxy_efectivo("mais.exemplo", false)["origem"], "configurado");
  // An empty object clears the proxy and its exceptions and turns do_sistema on, so the
  // environment counts again. With false as the second argument the choice is HTTP_PROXY, whose
  // address carries no credentials.
  loja.chamar("internet.guardar", Json::object());
  EXPECT_EQ(rede::proxy_efectivo("mais.exemplo", false),
            Json({{"endereco", "sistema.exemplo:8080"}, {"origem", "HTTP_PROXY"}, {"autenticacao", false}}));
}

// The next request after a save goes through the new proxy, with the
// deciphered password, spaces and all.
TEST_F(DefinicoesInternet, PedidoSeguinteVaiPeloProxyGuardado) {
  teste::ProxyFalso proxy;
  teste::ServicoFalso servico([](const PedidoHttp&) {
    RespostaHttp r;
    r.corpo = "ola";
    return r;
  });
  loja.chamar("internet.guardar", {{"proxy", proxy.endereco()}, {"utilizador", "ana"}, {"senha", " s 1 "}});
  EXPECT_EQ(pedido_http("GET", servico.url("/x", "site.exemplo")).corpo, "ola");
  // Exactly one request head reached the proxy; the assertion also guards the index below.
  ASSERT_EQ(proxy.cabecas().size(), 1u);
  EXPECT_NE(proxy.cabecas()[0].find("Proxy-Authorization: Basic " + base64_codificar("ana: s 1 ")), std::string::npos)
      << proxy.cabecas()[0];
}

TEST_F(DefinicoesInternet, GravacaoFalhadaDeixaTudoComoEstava) {
  const ConfigInternet em_vigor = proxy_atual();
  // A folder standing where the file should go makes the write fail with "Is a directory", without
  // relying on file permissions.
  std::filesystem::create_directory(internet_json());
  EXPECT_EQ(loja.erro("internet.guardar", {{"proxy", "http://p.exemplo:3128"}}),
            "Não foi possível gravar " + internet_json().string() + ": Is a directory");
  // The settings in force change only if the file could be written.
  EXPECT_EQ(proxy_atual(), em_vigor);
  EXPECT_TRUE(linhas_internet().empty());
  size_t ficheiros = 0;
  // Each comparison adds 0 or 1. The final dot in the prefix keeps the internet.json folder itself
  // out of the count.
  for (const auto& e : std::filesystem::directory_iterator(loja.estado().pasta_dados))
    ficheiros += e.path().filename().string().starts_with("internet.json.");
  EXPECT_EQ(ficheiros, 0u);  // no temporary file left behind
}

TEST_F(DefinicoesInternet, ArranqueComFicheiroParcialOuEstragado) {
  const Json omissao = {{"proxy", ""}, {"utilizador", ""}, {"tem_senha", false}, {"excepcoes", ""}, {"do_sistema", true}};
  struct {
    const char* conteudo;
    Json esperado;
  } casos[] = {
      {R"({"proxy":"http://p.exemplo:3128"})",
       {{"proxy", "http://p.exemplo:3128"}, {"utilizador", ""}, {"tem_senha", false}, {"excepcoes", ""}, {"do_sistema", true}}},
      {R"({"proxy":"http://p.exemplo:3128",)", omissao},
  };
  for (const auto& c : casos) {
    // Puts different settings in force first, so a load that did nothing would still show
    // "anterior" and do_sistema false. The cut-off JSON must give the defaults, not the proxy that
    // can be read before the break.
    definir_proxy({.proxy = "anterior", .do_sistema = false});
    teste::escrever_ficheiro(internet_json(), c.conteudo);
    carregar_config_internet(loja.estado().pasta_dados);
    Json r = loja.chamar("internet.estado");
    for (const auto& [chave, valor] : c.esperado.items()) EXPECT_EQ(r[chave], valor) << c.conteudo << " " << chave;
  }
}

// Saving needs more than documentos.ver, but reading the state does not. Without a session both
// are refused, with a different message from the one for a missing permission.
TEST_F(DefinicoesInternet, AcessoPorPermissao) {
  loja.entrar_com({"documentos.ver"});
  EXPECT_EQ(loja.erro("internet.guardar", {{"proxy", "http://p.exemplo:3128"}}), "Sem permissão para esta operação.");
  EXPECT_FALSE(std::filesystem::exists(internet_json()));
  EXPECT_EQ(loja.chamar("internet.estado")["proxy"], "");
  loja.sair();
  EXPECT_EQ(loja.erro("internet.estado"), "Sessão inválida. Inicie sessão novamente.");
  EXPECT_EQ(loja.erro("internet.guardar", Json::object()), "Sessão inválida. Inicie sessão novamente.");
}

}  // namespace
}  // namespace mercalo
