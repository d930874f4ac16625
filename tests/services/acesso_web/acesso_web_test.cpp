// The web methods: preconditions, the online service's address, the own
// domain's address and token rules, the transitions and the start-up step.
#include "services/acesso_web/acesso_web.h"

#include <gtest/gtest.h>

#include "apoio/erro_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "apoio/servidores_falsos.h"
#include "rede/config_rede.h"
#include "segredos/segredos.h"
#include "services/acesso_web/apoio_tunel.h"

namespace mercalo {
namespace {

// Compared whole with the stored secret and with what the tunnel client receives.
const std::string kToken = "eyJhIjoiY29udGExIiwidCI6InR1bmVsLTEiLCJzIjoic2VncmVkbyJ9";
const std::string kLigueServidor =
    "Ligue primeiro este computador como servidor em Configurações → Rede: é ele que fica acessível pela Internet.";

// Member order matters. The fake service's handler uses respostas and trinco, so they are declared
// before it and destroyed after it, and the address variable needs the service to be already
// listening.
class AcessoWeb : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  // The online service: answers by path from `respostas` (200 and {} by default).
  std::map<std::string, RespostaHttp> respostas;
  // Guards respostas, which the handler reads while a test may be changing it through responder.
  std::mutex trinco;
  teste::ServicoFalso servico{[this](const PedidoHttp& p) {
    std::lock_guard lk(trinco);
    auto it = respostas.find(p.alvo);
    return it == respostas.end() ? RespostaHttp{200, "{}"} : it->second;
  }};
  // Sends the service's calls to the fake one. The base ends in a slash, yet requests must arrive
  // as "/v1/web/...", so joining the two may not double it.
  teste::VariavelDeAmbiente url{"MERCALO_SERVICO_URL", servico.url("/")};
  teste::ClienteTunelFalso cliente;

  // Server mode is the precondition of the activations, and the port must reappear in the state
  // and in the request to the service. Tests of other modes install their own configuration over
  // this one.
  void SetUp() override {
    loja.entrar_como_admin();
    rede::ConfigRede c;
    c.modo = "servidor";
    c.porta = 7811;
    rede::instalar_config_rede(c);
  }
  // The network configuration is installed globally and not in the shop, so it would carry over
  // into the next test.
  void TearDown() override { rede::instalar_config_rede({}); }

  // Empty when the key has no row, which is how the tests check that nothing was stored.
  std::optional<std::string> config(const std::string& chave) {
    return loja.pool().obter().texto("SELECT valor FROM config WHERE chave = ?", {chave});
  }
  Json auditoria() {
    return loja.pool().obter().linhas("SELECT utilizador_id, detalhe FROM auditoria WHERE acao = 'ACESSO_WEB' ORDER BY id");
  }
  void responder(const std::string& alvo, RespostaHttp r) {
    std::lock_guard lk(trinco);
    respostas[alvo] = std::move(r);
  }
  // Brings the shop to an active service address. The extra field "x" in the answer must be
  // ignored.
  Json activar_mercalo() {
    responder("/v1/web/activar",
              {200, Json{{"nome", "loja"}, {"endereco", "https://loja.mercalo.ao"}, {"token", kToken}, {"x", 1}}.dump()});
    return loja.chamar("web.activar", {{"nome", "loja"}});
  }
};

TEST_F(AcessoWeb, PrecondicoesPorModo) {
  const std::string kLigueBrowser =
      "Ligue «Permitir postos pelo browser» em Configurações → Rede: o acesso pela Internet abre o Mercalo no browser.";
  struct Caso {
    std::string modo;
    bool web;
    std::string frase;
  } casos[] = {{"local", true, kLigueServidor}, {"cliente", true, kLigueServidor}, {"servidor", false, kLigueBrowser}};
  // The state call succeeds and reports the obstacle in servidor, while both activations fail with
  // the same sentence. Switching the browser access off is an obstacle of its own, even in server
  // mode.
  for (const auto& c : casos) {
    rede::ConfigRede r;
    r.modo = c.modo;
    r.web = c.web;
    r.servidor = "10.0.0.1";
    rede::instalar_config_rede(r);
    EXPECT_EQ(loja.chamar("web.estado")["servidor"], c.frase) << c.modo;
    EXPECT_EQ(loja.erro("web.activar", {{"nome", "x"}}), c.frase) << c.modo;
    EXPECT_EQ(loja.erro("web.activarProprio", {{"endereco", "a.b.ao"}, {"token", kToken}}), c.frase) << c.modo;
  }
  // The precondition is checked before anything is sent.
  EXPECT_TRUE(servico.pedidos().empty());
  loja.entrar_com({"vendas.vender"});
  EXPECT_EQ(loja.erro("web.estado"), "Sem permissão para esta operação.");
}

TEST_F(AcessoWeb, EstadoEVerificacao) {
  // A null servidor means that nothing stands in the way of activating. The comparison is exact,
  // so the client version here must change along with the program's.
  Json e = loja.chamar("web.estado");
  EXPECT_EQ(e, (Json{{"servidor", nullptr},
                     {"nome", nullptr},
                     {"endereco", nullptr},
                     {"activo", false},
                     {"proprio", false},
                     {"porta", 7811},
                     {"tunel", {{"a_correr", false}, {"ligado", false}, {"erro", nullptr}, {"linhas", Json::array()}}},
                     {"cloudflared", "2026.10.7"}}));
  responder("/v1/web/estado", {200, R"({"estado":"livre"})"});
  EXPECT_EQ(loja.chamar("web.estado", {{"verificar", true}})["remoto"], (Json{{"estado", "livre"}}));
  // An error from the service during the check becomes data under remoto; the method itself does
  // not fail, so the local state can still be shown.
  responder("/v1/web/estado", {500, R"({"erro":"Em manutenção."})"});
  EXPECT_EQ(loja.chamar("web.estado", {{"verificar", true}})["remoto"], (Json{{"erro", "Em manutenção."}}));
  auto p = servico.pedidos().back();
  Json corpo = Json::parse(p.corpo);
  // Lengths of the installation's identity and key, which go along with the request.
  EXPECT_EQ(corpo["instalacao"].get<std::string>().size(), 32u);
  EXPECT_EQ(corpo["chave"].get<std::string>().size(), 64u);
  EXPECT_EQ(corpo["versao"], "1.4.2");
}

TEST_F(AcessoWeb, ActivarComOServico) {
  // The service answers with a name other than the one requested, and the answer's name is the one
  // to be stored.
  responder("/v1/web/activar",
            {200, Json{{"nome", "minha loja"}, {"endereco", "https://minha-loja.mercalo.ao"}, {"token", kToken}}.dump()});
  // The name is trimmed, including the no-break space at its end, and lowercased beyond ASCII:
  // "Ção" becomes "ção". Inner spaces stay, and the service decides what to make of them.
  Json r = loja.chamar("web.activar", {{"nome", "  Minha LOJA Ção\u00a0"}});
  Json corpo = Json::parse(servico.pedidos().back().corpo);
  EXPECT_EQ(corpo["nome"], "minha loja ção");
  EXPECT_EQ(corpo["porta"], 7811);
  EXPECT_TRUE(corpo.contains("instalacao"));
  EXPECT_EQ(r["activo"], true);
  EXPECT_EQ(r["endereco"], "https://minha-loja.mercalo.ao");
  EXPECT_EQ(r["tunel"]["a_correr"], true);
  // The column holds the protected form with its prefix; only ler_segredo gives the plain token
  // back.
  EXPECT_TRUE(config("web.token")->starts_with("mcs1:"));
  EXPECT_EQ(segredos::ler_segredo(loja.pool(), "web.token"), kToken);
  EXPECT_EQ(config("web.nome"), "minha loja");
  EXPECT_FALSE(config("web.proprio"));
  EXPECT_EQ(auditoria(), (Json::array({{{"utilizador_id", 1}, {"detalhe", "Acesso pela Internet activado: https://minha-loja.mercalo.ao"}}})));
  // Waits for the client's first run, because its environment and arguments can be read only once
  // it has started.
  const pid_t pid = cliente.esperar_execucao(1);
  EXPECT_NE(cliente.ambiente(pid).find("TUNNEL_TOKEN=" + kToken + "\n"), std::string::npos);
  // The token travels in the environment and not on the command line, which process listings
  // display.
  EXPECT_EQ(cliente.argv(pid).find(kToken), std::string::npos);
}

TEST_F(AcessoWeb, RespostaIncompletaOuRecusaNaoGravaNada) {
  // A 200 is not enough: the token must be present and be text, and the body must be an object.
  // The text of a refusal such as the 409 is passed on unchanged.
  struct Caso {
    RespostaHttp resposta;
    std::string frase;
  } casos[] = {
      {{200, R"({"nome":"a","endereco":"https://a.mercalo.ao"})"},
       "O serviço online do Mercalo deu uma resposta incompleta. Tente outra vez."},
      {{200, R"({"nome":"a","endereco":"https://a.mercalo.ao","token":5})"},
       "O serviço online do Mercalo deu uma resposta incompleta. Tente outra vez."},
      {{200, R"([])"}, "O serviço online do Mercalo deu uma resposta incompleta. Tente outra vez."},
      {{409, R"({"erro":"Esse nome já está em uso."})"}, "Esse nome já está em uso."},
  };
  for (const auto& c : casos) {
    responder("/v1/web/activar", c.resposta);
    EXPECT_EQ(loja.erro("web.activar", {{"nome", ""}}), c.frase) << c.resposta.corpo;
  }
  // The first case delivers a valid name and address, so this also proves that no part of an
  // incomplete answer is kept.
  for (auto chave : {"web.token", "web.nome", "web.endereco", "web.proprio"}) EXPECT_FALSE(config(chave)) << chave;
  EXPECT_TRUE(auditoria().empty());
  EXPECT_FALSE(acesso_web::instantaneo_tunel().a_correr);
  // An empty name is not refused locally but sent on to the service.
  EXPECT_EQ(Json::parse(servico.pedidos().back().corpo)["nome"], "");
}

TEST_F(AcessoWeb, RegraDoEndereco) {
  // Three labels of 63, one of 58, "ao" and four dots make 189 + 58 + 2 + 4 = 253, the longest
  // name accepted. The other has one letter more, and its labels are all within 63, so only the
  // total length can refuse it.
  const std::string r63(63, 'a');
  const std::string h253 = r63 + "." + r63 + "." + r63 + "." + std::string(58, 'b') + ".ao";
  const std::string h254 = r63 + "." + r63 + "." + r63 + "." + std::string(59, 'b') + ".ao";
  ASSERT_EQ(h253.size(), 253u);
  ASSERT_EQ(h254.size(), 254u);
  // Scheme, path, query and a final dot are dropped and the rest is lowercased. A port, a scheme
  // other than http or https, a single label, a label of 64 or with a hyphen at either edge, a
  // digit in the last label and letters outside ASCII are refused.
  const std::pair<std::string, std::optional<std::string>> casos[] = {
      {"  HTTPS://Loja.Empresa.AO/caixa?x=1#y ", "loja.empresa.ao"},
      {"http://loja.empresa.ao", "loja.empresa.ao"},
      {"loja.empresa.ao.", "loja.empresa.ao"},
      {"loja-1.empresa.ao", "loja-1.empresa.ao"},
      {h253, h253},
      {h254, std::nullopt},
      {"localhost", std::nullopt},
      {"loja.empresa.a0", std::nullopt},
      {"-loja.empresa.ao", std::nullopt},
      {"loja-.empresa.ao", std::nullopt},
      {"loja.empresa.ao:8443", std::nullopt},
      {"loja..empresa.ao", std::nullopt},
      {"lója.empresa.ao", std::nullopt},
      {std::string(64, 'a') + ".ao", std::nullopt},
      {"ftp://loja.empresa.ao", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [texto, host] : casos) EXPECT_EQ(acesso_web::host_do_endereco(texto), host) << texto;
  EXPECT_EQ(loja.erro("web.activarProprio", {{"endereco", "localhost"}, {"token", kToken}}),
            "Escreva o endereço completo, por exemplo loja.minhaempresa.ao.");
}

TEST_F(AcessoWeb, RegraDoToken) {
  const std::string padrao = "eyJhIjoiYyIsInQiOiJ0IiwicyI6InM/Pz5+In0=";  // standard alphabet, '=' kept
  const std::string url = "eyJhIjoiYyIsInQiOiJ0IiwicyI6InM_Pz5-In0";    // URL-safe alphabet
  // The token is looked for among the words of a pasted command, with quotes or backticks removed.
  // A later word that fails the checks is skipped in favour of the valid one before it. The token
  // found is returned as written: neither its alphabet nor its padding is changed.
  const std::pair<std::string, std::optional<std::string>> casos[] = {
      {kToken, kToken},
      {"  " + kToken + "\n", kToken},
      {"cloudflared.exe service install \"" + kToken + "\"", kToken},
      {"sudo cloudflared service install '" + kToken + "'", kToken},
      {"`" + padrao + "`", padrao},
      {url, url},
      {url + "==", url + "=="},
      {kToken + "\u3000eyJhIjoiIiwidCI6InQiLCJzIjoicyJ9", kToken},  // a last word with an empty "a" is skipped
      {kToken + " eyJhIjoiYyIsInQiOiJ0In0=", kToken},                 // no "s"
      {kToken + " eyJhIjoiYyIsInQiOiJ0IiwicyI6InM/Pz5+In1", kToken},  // non-zero trailing bits
      {kToken + " eyJ", kToken},
      {"cloudflared service install abc", std::nullopt},
      {"eyJub3Rqc29u", std::nullopt},
      {"\"\"", std::nullopt},
  };
  for (const auto& [texto, token] : casos) EXPECT_EQ(acesso_web::token_do_texto(texto), token) << texto;
  EXPECT_EQ(loja.erro("web.activarProprio", {{"endereco", "loja.empresa.ao"}, {"token", "abc"}}),
            "O token do túnel não é válido. No painel da Cloudflare (Zero Trust → Networks → Tunnels), copie o "
            "comando de instalação ou só o token (começa por «eyJ»).");
}

TEST_F(AcessoWeb, DominioProprioETransicoes) {
  // Both fields arrive as a user might paste them: the address with a path, the token inside a
  // command.
  Json r = loja.chamar("web.activarProprio",
                       {{"endereco", "HTTPS://Loja.Empresa.AO/x?y"}, {"token", "cloudflared run --token " + kToken}});
  EXPECT_EQ(r["endereco"], "https://loja.empresa.ao");
  EXPECT_EQ(r["nome"], "loja.empresa.ao");
  EXPECT_EQ(r["proprio"], true);
  EXPECT_EQ(config("web.proprio"), "1");
  EXPECT_EQ(auditoria().back()["detalhe"],
            "Acesso pela Internet activado com o domínio da empresa: https://loja.empresa.ao");
  // Own domain: the maker's address is refused, another own address replaces it.
  EXPECT_EQ(loja.erro("web.activar", {{"nome", "x"}}),
            "Esta empresa usa o seu próprio domínio. Desligue-o primeiro para usar um endereço do Mercalo.");
  // A second valid token, different from the first, to show that the stored secret is really
  // replaced.
  const std::string outro = "eyJhIjoiYWIiLCJ0IjoidCIsInMiOiJzcyJ9";
  loja.chamar("web.activarProprio", {{"endereco", "caixa.empresa.ao"}, {"token", outro}});
  EXPECT_EQ(config("web.endereco"), "https://caixa.empresa.ao");
  EXPECT_EQ(segredos::ler_segredo(loja.pool(), "web.token"), outro);
  // Activating with the company's own domain does not involve the online service at all.
  EXPECT_TRUE(servico.pedidos().empty());

  // Switched off without telling the online service.
  r = loja.chamar("web.desactivar");
  // The key is absent, not null, when there is nothing to warn about.
  EXPECT_FALSE(r.contains("aviso"));
  EXPECT_TRUE(servico.pedidos().empty());
  EXPECT_EQ(auditoria().back()["detalhe"], "Acesso pela Internet desligado: https://caixa.empresa.ao");

  // The maker's address: the own domain is refused.
  activar_mercalo();
  EXPECT_EQ(loja.erro("web.activarProprio", {{"endereco", "loja.empresa.ao"}, {"token", kToken}}),
            "Esta empresa já tem um endereço do Mercalo activo. Desligue-o primeiro.");
  // The refused call must leave the active address as it was.
  EXPECT_EQ(config("web.endereco"), "https://loja.mercalo.ao");
}

TEST_F(AcessoWeb, DesactivarComOServicoEmBaixo) {
  activar_mercalo();
  // Taken while the client still runs, so that its end can be watched after switching off.
  const pid_t pid = cliente.esperar_execucao(1);
  // Nothing is expected to listen on this port, so the call to the service fails at the
  // connection.
  teste::VariavelDeAmbiente fora{"MERCALO_SERVICO_URL", "http://127.0.0.1:1"};
  Json r = loja.chamar("web.desactivar");
  // The client may be the script's child: its reaping by whoever adopted it can lag on a busy machine.
  EXPECT_TRUE(teste::esperar_que([&] { return !teste::processo_existe(pid); }));
  EXPECT_EQ(r["activo"], false);
  EXPECT_EQ(r["tunel"]["a_correr"], false);
  // Switching off succeeds locally, and the failed call is reported as a warning that carries the
  // connection error in brackets.
  EXPECT_EQ(r["aviso"],
            "O túnel foi desligado neste computador, mas o endereço não foi apagado no servidor (Sem ligação ao "
            "serviço online do Mercalo. Verifique a ligação à Internet e tente outra vez.). Tente de novo com "
            "Internet.");
  // The local rows are deleted even though the service could not be told, so the next start finds
  // no token to open the tunnel with.
  for (auto chave : {"web.token", "web.nome", "web.endereco", "web.proprio"}) EXPECT_FALSE(config(chave)) << chave;
  EXPECT_EQ(auditoria().back()["detalhe"], "Acesso pela Internet desligado: https://loja.mercalo.ao");
}

TEST_F(AcessoWeb, DesactivarSemNadaGuardadoAvisaOServico) {
  // With nothing stored the service is still told, unlike with an own domain. This lets a second
  // try remove an address that an earlier one could not, and the audit text then ends without an
  // address.
  Json r = loja.chamar("web.desactivar");
  EXPECT_FALSE(r.contains("aviso"));
  ASSERT_EQ(servico.pedidos().size(), 1u);
  EXPECT_EQ(servico.pedidos()[0].alvo, "/v1/web/desactivar");
  EXPECT_EQ(auditoria().back()["detalhe"], "Acesso pela Internet desligado: ");
}

TEST_F(AcessoWeb, ArranqueComTokenGuardado) {
  // With no stored token the start-up step starts nothing and does not fail.
  acesso_web::iniciar_acesso_web(loja.estado());
  EXPECT_FALSE(acesso_web::instantaneo_tunel().a_correr);
  // Only the token is stored, without name or address: it alone decides whether the tunnel starts.
  segredos::gravar_segredo(loja.pool(), "web.token", kToken);
  acesso_web::iniciar_acesso_web(loja.estado());
  EXPECT_TRUE(acesso_web::instantaneo_tunel().a_correr);
  EXPECT_NE(cliente.ambiente(cliente.esperar_execucao(1)).find("TUNNEL_TOKEN=" + kToken), std::string::npos);
}

}  // namespace
}  // namespace mercalo
