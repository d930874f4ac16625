// The robot check of Internet sign-ins against a fake of the maker's online
// service on this machine.
#include <gtest/gtest.h>

#include <atomic>

#include "apoio/certificados.h"
#include "apoio/loja_de_teste.h"
#include "apoio/servidores_falsos.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "rpc/despacho.h"
#include "state/postos.h"

namespace mercalo {
namespace {

const std::string kRobo =
    "Confirme que não é um robô (a caixa da Cloudflare, por cima do botão Entrar) e tente outra vez.";

// GET: the site key (or what `chave` holds); POST: the verdict for the token
// ("sim", "nao", "falha" for a 500 answer, "ok-falso", anything else: {}).
RespostaHttp responder(const PedidoHttp& p, const std::string& chave) {
  // Checks the path before the method, so GET and POST alike get a 404 anywhere else; a base URL
  // joined wrongly would show up as a missing key or verdict.
  if (p.caminho() != "/v1/web/humano") return {404, "{}"};
  if (p.metodo == "GET") return {200, chave};
  Json corpo = ler_json(p.corpo);
  // A body without `token` reads as an empty string and falls through to the last answer, the `{}`
  // that carries no verdict at all.
  const std::string token = corpo.value("token", "");
  if (token == "sim") return {200, R"({"humano":true})"};
  if (token == "nao") return {200, R"({"humano":false})"};
  if (token == "falha") return {500, "erro interno"};
  if (token == "ok-falso") return {200, R"({"ok":false,"erro":"recusado"})"};
  return {200, "{}"};
}

// Member order matters here: members are built in the order declared, so `servico` has to exist
// before `url` can publish its address in the environment variable, and `url` goes away first at
// the end.
class Humano : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  std::string chave = R"({"site_key":"chave-do-site"})";
  // The lambda holds `this` and reads `chave` at each request, so a test changes the next GET
  // answer just by assigning to `chave`.
  teste::ServicoFalso servico{[this](const PedidoHttp& p) { return responder(p, chave); }};
  // The base address ends in "/" here and has no ending in the HTTPS test below; both have to lead
  // to the exact path that `responder` compares.
  teste::VariavelDeAmbiente url{"MERCALO_SERVICO_URL", servico.url("/")};
  // The devices built with `true` call from the Internet; `tablet` does not, and so stands for a
  // device inside the shop.
  teste::Aparelho telefone{"token-telefone", true}, portatil{"token-portatil", true}, tablet{"token-tablet"};
  int64_t ana = 0;

  void SetUp() override { ana = loja.criar_utilizador(teste::NovoUtilizador("ana")); }
  // Without a value the `humano` key is left out altogether, which is a different request from one
  // with a blank token.
  Json login(std::optional<std::string> humano) {
    Json p = {{"login", "ana"}, {"senha", "senha-certa"}};
    if (humano) p["humano"] = *humano;
    return p;
  }
  size_t pedidos(const char* metodo) {
    size_t n = 0;
    for (const auto& p : servico.pedidos()) n += p.metodo == metodo;
    return n;
  }
  int64_t acessos() { return *loja.pool().obter().inteiro("SELECT COUNT(*) FROM acessos"); }
};

TEST_F(Humano, SoAsEntradasPelaInternetPassamPelaVerificacao) {
  // The calls from inside the shop come first, so that the empty request list below shows that
  // neither the policy nor the sign-in contacted the service for them.
  EXPECT_EQ(loja.chamar_em(tablet, "seguranca.politica")["humano"], nullptr);
  EXPECT_EQ(loja.chamar("seguranca.politica")["humano"], nullptr);
  EXPECT_EQ(loja.chamar_em(tablet, "auth.login", login(std::nullopt))["id"], ana);
  EXPECT_EQ(loja.chamar("auth.login", login(std::nullopt))["id"], ana);
  EXPECT_TRUE(servico.pedidos().empty());
  EXPECT_EQ(loja.chamar_em(telefone, "seguranca.politica")["humano"], "chave-do-site");
  // The list was empty just before the phone asked for the policy, so entry 0 is the GET which
  // that call caused.
  auto get = servico.pedidos().at(0);
  EXPECT_EQ(get.cabecalho("Accept"), "application/json");
  EXPECT_EQ(get.corpo, "");
}

TEST_F(Humano, VeredictoDoServico) {
  // A missing or blank token is refused without asking the service, and a clear `false` verdict is
  // refused too. " sim " is trimmed before it is sent. "qualquer" gets `{}`, an answer without a
  // verdict, and signs in: only an explicit no from the service keeps someone out.
  struct Caso {
    std::optional<std::string> token;
    std::string erro;  // empty: signed in
  } casos[] = {
      {std::nullopt, kRobo}, {" \t", kRobo}, {"nao", kRobo}, {" sim ", ""}, {"qualquer", ""},
  };
  int i = 0;
  for (const auto& c : casos) {
    teste::Aparelho a{"token-" + std::to_string(i++), true};  // a device of its own each
    const int64_t antes = acessos();
    if (c.erro.empty()) {
      EXPECT_EQ(loja.chamar_em(a, "auth.login", login(c.token))["id"], ana) << c.token.value_or("-");
    } else {
      EXPECT_EQ(loja.erro_em(a, "auth.login", login(c.token)), c.erro) << c.token.value_or("-");
      EXPECT_EQ(acessos(), antes);  // refused before the account is looked at
    }
  }
  // Of the five cases, the missing token and " \t" send nothing, which leaves "nao", "sim" and
  // "qualquer".
  EXPECT_EQ(pedidos("POST"), 3u);  // no call without a token
  auto post = servico.pedidos().back();
  EXPECT_EQ(post.cabecalho("Content-Type"), "application/json");
  // The last request is for "qualquer", so the one before it belongs to " sim ". Comparing the
  // whole body shows both the trimming and that no other field goes out with the token.
  EXPECT_EQ(ler_json(servico.pedidos()[servico.pedidos().size() - 2].corpo), Json({{"token", "sim"}}));
}

TEST_F(Humano, ServicoEmFalhaDeixaEntrar) {
  // Two kinds of failure: a 500 answer, and a 200 answer whose body says `ok` is false. Neither
  // may lock users out of the shop.
  for (const char* token : {"falha", "ok-falso"}) {
    teste::Aparelho a{std::string("token-") + token, true};
    EXPECT_EQ(loja.chamar_em(a, "auth.login", login(token))["id"], ana) << token;
    // ... and the device counts as having passed.
    EXPECT_EQ(loja.chamar_em(a, "auth.login", login(std::nullopt))["id"], ana) << token;
  }
}

TEST_F(Humano, PassagemValeDezMinutosParaOAparelhoQueAFez) {
  loja.chamar_em(telefone, "auth.login", login("sim"));
  // Signing out ends the session but not the pass, which is why the phone can sign in below
  // without a token.
  loja.chamar_em(telefone, "auth.logout");
  // Another device without a token has not passed (nor has a caller without
  // a session key).
  EXPECT_EQ(loja.erro_em(portatil, "auth.login", login(std::nullopt)), kRobo);
  // The sign-in at nine minutes uses the pass without renewing it: one minute later, ten after the
  // check, the phone is refused. Had it been renewed, the pass would have lasted until minute
  // nineteen.
  relogio::avancar_ms(9 * 60'000);
  EXPECT_EQ(loja.chamar_em(telefone, "auth.login", login(std::nullopt))["id"], ana);
  relogio::avancar_ms(60'000);  // ten minutes after the check
  EXPECT_EQ(loja.erro_em(telefone, "auth.login", login(std::nullopt)), kRobo);
  EXPECT_EQ(loja.chamar_em(telefone, "auth.login", login("sim"))["id"], ana);
  // One POST for each "sim"; the sign-ins without a token, accepted or refused, reach no service.
  EXPECT_EQ(pedidos("POST"), 2u);
}

// Calls from the Internet that carry no session key never share a pass.
TEST_F(Humano, SemChaveDeSessaoNaoHaPassagemGuardada) {
  // The context is built by hand because a `teste::Aparelho` brings a token of its own; here the
  // call is marked as coming from the Internet and no session key is set.
  ContextoChamada ctx;
  ctx.internet = true;
  ctx.posto = ler_posto(loja.pool(), 1);
  ComContexto com(ctx);
  auto entrar = [&](std::optional<std::string> token) {
    return rpc::executar_rpc(loja.estado(), "auth.login", login(token));
  };
  EXPECT_EQ(entrar("sim")["id"], ana);
  try {
    entrar(std::nullopt);
    // Without this line the test would pass silently if the second sign-in were accepted and
    // nothing was thrown.
    ADD_FAILURE() << "devia pedir a caixa";
  } catch (const Erro& e) {
    EXPECT_EQ(e.mensagem(), kRobo);
  }
}

TEST_F(Humano, ChaveGuardadaUmaHora) {
  EXPECT_EQ(loja.chamar_em(telefone, "seguranca.politica")["humano"], "chave-do-site");
  chave = R"({"site_key":"outra"})";
  // One second short of an hour the old key is still served, although the service already has
  // another one. The next second makes exactly 3,600,000 ms, and at that point the key is fetched
  // again.
  relogio::avancar_ms(3'600'000 - 1000);
  EXPECT_EQ(loja.chamar_em(telefone, "seguranca.politica")["humano"], "chave-do-site");
  EXPECT_EQ(pedidos("GET"), 1u);
  relogio::avancar_ms(1000);
  EXPECT_EQ(loja.chamar_em(telefone, "seguranca.politica")["humano"], "outra");
  EXPECT_EQ(pedidos("GET"), 2u);
}

TEST_F(Humano, RespostasSemChave) {
  // Valid JSON without a usable key is taken as an answer and kept for an hour; a body that is not
  // JSON counts as a failure and is kept for five minutes only.
  struct Caso {
    std::string corpo;
    int64_t vida_ms;  // how long the answer is kept
  } casos[] = {
      {R"({"site_key":""})", 3'600'000},
      {R"({"site_key":5})", 3'600'000},
      {"[]", 3'600'000},
      {"null", 3'600'000},
      {"sem json", 300'000},
  };
  for (const auto& c : casos) {
    chave = c.corpo;
    relogio::avancar_ms(3'600'000);  // whatever the previous case kept has expired
    const size_t antes = pedidos("GET");
    EXPECT_EQ(loja.chamar_em(telefone, "seguranca.politica")["humano"], nullptr) << c.corpo;
    // No key: no check, even without a token.
    EXPECT_EQ(loja.chamar_em(telefone, "auth.login", login(std::nullopt))["id"], ana) << c.corpo;
    // The policy, the sign-in and this second policy call share one GET, so the count has gone up
    // by one. The extra second below reaches the limit and causes the next GET.
    relogio::avancar_ms(c.vida_ms - 1000);
    loja.chamar_em(telefone, "seguranca.politica");
    EXPECT_EQ(pedidos("GET"), antes + 1) << c.corpo;
    relogio::avancar_ms(1000);
    loja.chamar_em(telefone, "seguranca.politica");
    EXPECT_EQ(pedidos("GET"), antes + 2) << c.corpo;
  }
}

TEST_F(Humano, ServicoInacessivelDesligaAVerificacaoCincoMinutos) {
  {
    // The unreachable address holds only inside this block. Afterwards the variable points to the
    // working fake again, so the missing check that follows comes from the remembered failure, and
    // it holds for the laptop although the phone met it.
    teste::VariavelDeAmbiente fora{"MERCALO_SERVICO_URL", "http://127.0.0.1:1"};
    EXPECT_EQ(loja.chamar_em(telefone, "seguranca.politica")["humano"], nullptr);
  }
  EXPECT_EQ(loja.chamar_em(portatil, "auth.login", login(std::nullopt))["id"], ana);
  // 299 s plus the 1 s below make the five minutes, after which the key is fetched and the check
  // is back.
  relogio::avancar_ms(299'000);
  EXPECT_EQ(loja.chamar_em(portatil, "seguranca.politica")["humano"], nullptr);
  relogio::avancar_ms(1000);
  EXPECT_EQ(loja.chamar_em(portatil, "seguranca.politica")["humano"], "chave-do-site");
}

TEST_F(Humano, DominioProprioSemVerificacao) {
  // With this setting the check is off even for a device on the Internet, and the service is not
  // contacted at all.
  loja.pool().obter().executar("INSERT INTO config (chave, valor) VALUES ('web.proprio', '1')");
  EXPECT_EQ(loja.chamar_em(telefone, "seguranca.politica")["humano"], nullptr);
  EXPECT_EQ(loja.chamar_em(telefone, "auth.login", login(std::nullopt))["id"], ana);
  EXPECT_TRUE(servico.pedidos().empty());
}

// Uses no fixture, because the fixture's fake speaks plain HTTP. The fake here gets a certificate
// from the test authority, which has to be trusted before the first call. The refused token goes
// first, while the phone has no pass yet.
TEST(HumanoTls, ChaveEVeredictoPorHttps) {
  teste::LojaDeTeste loja;
  teste::AutoridadeDeTeste autoridade;
  teste::ConfiarEm confiar(autoridade);
  teste::ServicoFalso servico([](const PedidoHttp& p) { return responder(p, R"({"site_key":"segura"})"); },
                              autoridade.emitir());
  teste::VariavelDeAmbiente url{"MERCALO_SERVICO_URL", servico.url("")};
  loja.criar_utilizador(teste::NovoUtilizador("ana"));
  teste::Aparelho telefone{"token-telefone", true};
  EXPECT_EQ(loja.chamar_em(telefone, "seguranca.politica")["humano"], "segura");
  EXPECT_EQ(loja.erro_em(telefone, "auth.login", {{"login", "ana"}, {"senha", "senha-certa"}, {"humano", "nao"}}),
            kRobo);
  EXPECT_TRUE(loja.chamar_em(telefone, "auth.login", {{"login", "ana"}, {"senha", "senha-certa"}, {"humano", "sim"}})
                  .is_object());
}

}  // namespace
}  // namespace mercalo
