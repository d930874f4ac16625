/*
 * Follows sessions of two users over three devices and the desktop window, from listing them to
 * ending them one by one, all but the caller's, or all of a user's. The fixture signs the devices
 * in one minute apart on the test clock, because the expected lists depend on distinct times of
 * last use. Each test then acts through one device and looks at the others with auth.sessao to see
 * which sessions survived. The events written to acessos are checked too, since they record whose
 * session ended and who ended it.
 */
#include <gtest/gtest.h>

#include "acesso/sessoes.h"
#include "apoio/loja_de_teste.h"
#include "core/relogio.h"
#include "rede/sessoes_remotas.h"
#include "apoio/erro_de_teste.h"

namespace mercalo {
namespace {

using teste::kSemSessao;
// Answer for an id that matches no open session, whether it was unknown from the start or has
// already been ended.
const std::string kTerminou = "Esta sessão já terminou.";

class Sessoes : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  int64_t ana = 0, rui = 0;
  teste::Aparelho tablet{"token-tablet"}, telefone{"token-telefone", true}, caixa2{"token-caixa2"};
  // Derived from the tokens with the function that the service's ids are expected to match, so the
  // tests can name a session without listing first.
  std::string id_tablet = rede::id_curto_sessao("token-tablet");
  std::string id_telefone = rede::id_curto_sessao("token-telefone");
  std::string id_caixa2 = rede::id_curto_sessao("token-caixa2");

  // Ana gets two sessions and Rui, the administrator, one. The clock stands at 10:18 when a test
  // body begins.
  void SetUp() override {
    ana = loja.criar_utilizador(teste::NovoUtilizador("ana").com_nome("Ana Lima"));
    rui = loja.criar_utilizador(teste::NovoUtilizador("rui").com_nome("Rui Sá").com_perfil("ADMIN"));
    entrar(tablet, "ana");      // 10:15:00
    relogio::avancar_ms(60'000);
    entrar(telefone, "ana");    // 10:16:00
    relogio::avancar_ms(60'000);
    entrar(caixa2, "rui");      // 10:17:00
    relogio::avancar_ms(60'000);
  }
  void entrar(const teste::Aparelho& a, const std::string& login) {
    loja.chamar_em(a, "auth.login", {{"login", login}, {"senha", "senha-certa"}});
  }
  // "id:actual" of each listed session, in order.
  std::vector<std::string> ids(const Json& r) {
    std::vector<std::string> v;
    for (const auto& s : r["sessoes"])
      v.push_back(s["id"].get<std::string>() + (s["actual"].get<bool>() ? ":actual" : ""));
    return v;
  }
  // Without a session auth.sessao answers null instead of failing, which lets a test ask about an
  // ended session without expecting an error.
  bool tem_sessao(const teste::Aparelho& a) { return loja.chamar_em(a, "auth.sessao").is_object(); }
};

TEST_F(Sessoes, ListaDasSessoesAbertas) {
  using V = std::vector<std::string>;
  // The caller's own first, then the latest last call first.
  EXPECT_EQ(ids(loja.chamar_em(tablet, "auth.sessoes")), (V{id_tablet + ":actual", id_telefone}));  // 10:18
  relogio::avancar_ms(60'000);
  EXPECT_EQ(ids(loja.chamar_em(telefone, "auth.sessoes", {{"todos", nullptr}})),
            (V{id_telefone + ":actual", id_tablet}));  // 10:19
  // The window's session begins at 10:19 and takes the id "local". It has no time of last use,
  // even after calling, so it sorts behind the devices.
  loja.entrar("ana", "senha-certa");
  relogio::avancar_ms(60'000);
  EXPECT_EQ(ids(loja.chamar_em(tablet, "auth.sessoes")), (V{id_tablet + ":actual", id_telefone, "local"}));  // 10:20
  EXPECT_EQ(ids(loja.chamar("auth.sessoes")), (V{"local:actual", id_tablet, id_telefone}));
  EXPECT_EQ(loja.erro_em(tablet, "auth.sessoes", {{"todos", true}}), "Sem permissão para esta operação.");
  relogio::avancar_ms(60'000);
  // By now the tablet was last used at 10:20 and the phone at 10:19, which puts the tablet first
  // after the caller.
  EXPECT_EQ(ids(loja.chamar_em(caixa2, "auth.sessoes", {{"todos", true}})),
            (V{id_caixa2 + ":actual", id_tablet, id_telefone, "local"}));
  EXPECT_EQ(ids(loja.chamar_em(caixa2, "auth.sessoes")), (V{id_caixa2 + ":actual"}));

  // Index 0 is the caller, 1 the tablet, 2 the phone and 3 the window.
  Json lista = loja.chamar_em(caixa2, "auth.sessoes", {{"todos", true}})["sessoes"];
  EXPECT_EQ(lista[1], Json({{"id", id_tablet}, {"utilizador_id", ana}, {"utilizador", "Ana Lima"},
                            {"aparelho", "Programa Mercalo (Caixa 2)"}, {"posto", ""}, {"local", "Rede da loja"},
                            {"endereco", "192.168.1.20"}, {"entrada", "2025-03-07T10:15:00"},
                            {"ultimo", "2025-03-07T10:20:00"}, {"pela_internet", false}, {"actual", false}}));
  EXPECT_EQ(lista[2]["pela_internet"], true);
  EXPECT_EQ(lista[2]["local"], "Internet");
  EXPECT_EQ(lista[3], Json({{"id", "local"}, {"utilizador_id", ana}, {"utilizador", "Ana Lima"},
                            {"aparelho", "Este computador (servidor)"}, {"posto", ""},
                            {"local", "No próprio computador"}, {"endereco", ""}, {"entrada", "2025-03-07T10:19:00"},
                            {"ultimo", nullptr}, {"pela_internet", false}, {"actual", false}}));
  loja.sair();
  EXPECT_EQ(loja.erro("auth.sessoes"), kSemSessao);
}

TEST_F(Sessoes, TerminarUmaSessao) {
  loja.entrar("ana", "senha-certa");
  // The cases run in order on the same sessions: the phone is ended once and then reported as
  // already ended, and the tablet ends itself last because it makes earlier calls.
  struct Caso {
    teste::Aparelho* quem;  // nullptr: the desktop window
    std::string id;
    std::string erro;        // empty: ended
    bool actual;
  } casos[] = {
      {&tablet, "000000000000", kTerminou, false},
      {&tablet, id_caixa2, "Sem permissão para esta operação.", false},  // another user's
      {&tablet, id_telefone, "", false},                                 // one's own other session
      {&tablet, id_telefone, kTerminou, false},
      {&caixa2, "local", "", false},                                     // an administrator ends another's
      {&caixa2, "local", kTerminou, false},
      {&tablet, id_tablet, "", true},                                    // one's own current session
  };
  for (const auto& c : casos) {
    // Picks the device or the window as caller, and the call that expects an answer or an error.
    // The error text is wrapped in Json so that both branches have one type.
    auto chamar = [&](bool erro) {
      Json p = {{"id", c.id}};
      if (c.quem) return erro ? Json(loja.erro_em(*c.quem, "auth.terminarSessao", p))
                              : loja.chamar_em(*c.quem, "auth.terminarSessao", p);
      return erro ? Json(loja.erro("auth.terminarSessao", p)) : loja.chamar("auth.terminarSessao", p);
    };
    if (c.erro.empty())
      EXPECT_EQ(chamar(false), Json({{"actual", c.actual}})) << c.id;
    else
      EXPECT_EQ(chamar(true), c.erro) << c.id;
  }
  EXPECT_FALSE(tem_sessao(telefone));
  EXPECT_FALSE(tem_sessao(tablet));
  EXPECT_EQ(loja.chamar("auth.sessao"), Json(nullptr));
  // The window's session start must be cleared along with its user.
  EXPECT_EQ(loja.estado().sessao_desde(), std::nullopt);
  EXPECT_TRUE(tem_sessao(caixa2));
  // The same request got a permission error while the tablet was signed in. Now the missing
  // session is reported first.
  EXPECT_EQ(loja.erro_em(tablet, "auth.terminarSessao", {{"id", id_caixa2}}), kSemSessao);

  // Seven calls leave three rows, as refusals write none. The id is the owner's and the login
  // belongs to whoever ended the session: Rui ending Ana's window gives Ana's id with "rui".
  auto st = loja.pool().obter().consultar(
      "SELECT utilizador_id, login, detalhe FROM acessos WHERE evento = 'SESSAO_TERMINADA' ORDER BY id");
  std::vector<std::string> eventos;
  while (st.passo()) eventos.push_back(std::to_string(st.inteiro(0)) + "|" + st.texto(1) + "|" + st.texto(2));
  EXPECT_EQ(eventos, (std::vector<std::string>{
                         std::to_string(ana) + "|ana|aparelho " + id_telefone + " terminado por Ana Lima",
                         std::to_string(ana) + "|rui|aparelho local terminado por Rui Sá",
                         std::to_string(ana) + "|ana|aparelho " + id_tablet + " terminado por Ana Lima",
                     }));
}

TEST_F(Sessoes, TerminarAsOutras) {
  // Rui has a single session, so nothing ends and no event is written.
  EXPECT_EQ(loja.chamar_em(caixa2, "auth.terminarOutras"), Json({{"terminadas", 0}}));
  EXPECT_EQ(*loja.pool().obter().inteiro("SELECT COUNT(*) FROM acessos WHERE evento = 'SESSOES_TERMINADAS'"), 0);
  // Ana now has three sessions: tablet, phone and window. Called from the phone, the method ends
  // the other two; the unknown parameter is ignored.
  loja.entrar("ana", "senha-certa");
  // From a browser it also ends the desktop window's session of the same user.
  EXPECT_EQ(loja.chamar_em(telefone, "auth.terminarOutras", {{"ignorado", true}}), Json({{"terminadas", 2}}));
  EXPECT_TRUE(tem_sessao(telefone));
  EXPECT_FALSE(tem_sessao(tablet));
  EXPECT_EQ(loja.chamar("auth.sessao"), Json(nullptr));
  EXPECT_TRUE(tem_sessao(caixa2));
  EXPECT_EQ(loja.pool().obter().texto("SELECT detalhe FROM acessos WHERE evento = 'SESSOES_TERMINADAS'"),
            "2 aparelho(s)");
  // From the desktop window it keeps the window's own.
  loja.entrar("ana", "senha-certa");
  // Only the phone is left besides the window, hence one.
  EXPECT_EQ(loja.chamar("auth.terminarOutras"), Json({{"terminadas", 1}}));
  EXPECT_EQ(loja.chamar("auth.sessao")["id"], ana);
  EXPECT_FALSE(tem_sessao(telefone));
}

TEST_F(Sessoes, DesactivarUmUtilizadorTerminaTodasAsSuasSessoes) {
  // What the users administration calls when it deactivates an account.
  loja.entrar("ana", "senha-certa");
  // With no session to spare in the last argument, all three of Ana's end.
  EXPECT_EQ(acesso::terminar_sessoes_utilizador(loja.estado(), ana, std::nullopt), 3);
  EXPECT_FALSE(tem_sessao(tablet));
  EXPECT_FALSE(tem_sessao(telefone));
  EXPECT_EQ(loja.chamar("auth.sessao"), Json(nullptr));
  EXPECT_TRUE(tem_sessao(caixa2));
  // Repeating the call is harmless and counts zero.
  EXPECT_EQ(acesso::terminar_sessoes_utilizador(loja.estado(), ana, std::nullopt), 0);
  EXPECT_EQ(loja.erro_em(tablet, "auth.sessoes"), kSemSessao);
}

}  // namespace
}  // namespace mercalo
