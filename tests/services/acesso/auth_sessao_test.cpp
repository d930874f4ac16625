/*
 * Follows a signed-in user's session through locking the screen, resuming, signing out and
 * changing the password. The fixture signs ana in at the store's own window, and helpers read her
 * failed-attempt counter, count access-log events and change the lockout policy. Resuming and
 * password changes feed the same counter, and reaching the policy's limit locks the account and
 * ends the session. Most tests therefore check three things together: the answer, the counter and
 * whether a session remains.
 */
#include <gtest/gtest.h>

#include "apoio/loja_de_teste.h"
#include "apoio/erro_de_teste.h"

namespace mercalo {
namespace {

const std::string kBloqueada = "A sessão está bloqueada. Introduza a sua senha ou PIN para continuar.";
using teste::kSemSessao;
using teste::kIncorrectos;

class SessaoPropria : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  int64_t ana = 0;
  void SetUp() override {
    ana = loja.criar_utilizador(teste::NovoUtilizador("ana").com_nome("Ana Lima").com_pin("4321"));
    loja.entrar("ana", "senha-certa");
  }
  int64_t tentativas() {
    return *loja.pool().obter().inteiro("SELECT tentativas FROM utilizadores WHERE id = ?", {ana});
  }
  int64_t eventos(const std::string& evento) {
    return *loja.pool().obter().inteiro("SELECT COUNT(*) FROM acessos WHERE evento = ?", {evento});
  }
  // Only an existing key is changed; a misspelt one would leave the default policy in force
  // without an error.
  void politica(const std::string& chave, const std::string& valor) {
    loja.pool().obter().executar("UPDATE config SET valor = ? WHERE chave = ?", {valor, chave});
  }
};

TEST_F(SessaoPropria, BloquearEDesbloquearComSenhaOuPin) {
  // A locked session still exists: it can be queried and resumed, but ordinary calls and a second
  // lock are refused.
  Json s = loja.chamar("auth.bloquear");
  EXPECT_EQ(s["bloqueada"], true);
  EXPECT_EQ(loja.erro("posto.obter"), kBloqueada);
  EXPECT_EQ(loja.erro("auth.bloquear"), kBloqueada);
  EXPECT_EQ(loja.chamar("auth.sessao")["bloqueada"], true);

  // Three failures out of the default five leave two. The first two failures carry no hint, so the
  // warning appears only near the limit.
  const std::string resta2 = kIncorrectos + " Resta(m) 2 tentativa(s) antes de a conta ser bloqueada.";
  // Rows run in order on one counter, and a successful resume sets it back to 0. A blank password
  // counts as not given, so the PIN is tried; a non-empty wrong one settles the matter alone.
  // Missing, null and empty parameters are failed attempts too. The array row passes the same
  // fields by position, password first.
  struct Caso {
    Json params;
    std::string erro;  // empty: resumed
    int64_t tentativas;  // after the attempt
  } casos[] = {
      {{{"senha", "errada"}, {"pin", "4321"}}, kIncorrectos, 1},  // the PIN is not tried when a password is given
      {Json::object(), kIncorrectos, 2},
      {nullptr, resta2, 3},
      {{{"senha", "senha-certa"}}, "", 0},
      {{{"senha", ""}, {"pin", "  "}}, kIncorrectos, 1},
      {{{"senha", "senha-certa "}}, kIncorrectos, 2},  // a password is used exactly as typed
      {{{"pin", " 4321 "}}, "", 0},                    // a PIN is trimmed
      {{{"pin", "1234"}}, kIncorrectos, 1},
      {{{"senha", ""}, {"pin", "4321"}}, "", 0},
      {Json::array({nullptr, "4321"}), "", 0},
  };
  for (const auto& c : casos) {
    // Only a success leaves the session open, so the lock is renewed just then and a failed row
    // continues on the same lock.
    if (!loja.chamar("auth.sessao")["bloqueada"].get<bool>()) loja.chamar("auth.bloquear");
    if (c.erro.empty()) {
      EXPECT_EQ(loja.chamar("auth.desbloquear", c.params)["bloqueada"], false) << c.params;
      EXPECT_TRUE(loja.chamar("posto.obter").is_object());
    } else {
      EXPECT_EQ(loja.erro("auth.desbloquear", c.params), c.erro) << c.params;
      EXPECT_EQ(loja.erro("posto.obter"), kBloqueada);
    }
    EXPECT_EQ(tentativas(), c.tentativas) << c.params;
  }
  // One lock comes from the start and three from the loop, after each success but the last. The
  // refused second lock adds no event.
  EXPECT_EQ(eventos("SESSAO_BLOQUEADA"), 4);
  EXPECT_EQ(eventos("SESSAO_RETOMADA"), 4);
  EXPECT_EQ(*loja.pool().obter().inteiro("SELECT COUNT(*) FROM acessos WHERE evento = 'FALHA' AND detalhe = "
                                         "'retomar sessão' AND login = 'ana'"),
            6);
}

// With a limit of 2, the first wrong PIN leaves one try and the second locks the account. The
// session ends with it, so afterwards even the right password finds nothing to resume and a full
// sign-in is needed.
TEST_F(SessaoPropria, DesbloqueioFalhadoQueBloqueiaAContaTerminaASessao) {
  politica("seguranca.tentativas", "2");
  loja.chamar("auth.bloquear");
  EXPECT_EQ(loja.erro("auth.desbloquear", {{"pin", "0000"}}),
            kIncorrectos + " Resta(m) 1 tentativa(s) antes de a conta ser bloqueada.");
  EXPECT_EQ(loja.erro("auth.desbloquear", {{"pin", "0000"}}),
            "Conta bloqueada por 2 tentativas falhadas. Tente de novo às 10:30 ou peça ao administrador para a "
            "desbloquear.");
  // Asking for the session when there is none gives null and not an error, unlike ordinary calls.
  EXPECT_EQ(loja.chamar("auth.sessao"), Json(nullptr));
  EXPECT_EQ(loja.erro("posto.obter"), kSemSessao);
  EXPECT_EQ(loja.erro("auth.desbloquear", {{"senha", "senha-certa"}}), kSemSessao);
}

TEST_F(SessaoPropria, DesbloqueioComContaBloqueadaOuSemLimite) {
  // A right password resumes the session even while the account is locked.
  loja.pool().obter().executar("UPDATE utilizadores SET bloqueado_ate = '2025-03-07T11:00:00' WHERE id = ?", {ana});
  // The account was locked after sign-in, which does not end the running session by itself.
  loja.chamar("auth.bloquear");
  EXPECT_EQ(loja.chamar("auth.desbloquear", {{"senha", "senha-certa"}})["bloqueada"], false);
  // ... and a wrong one while it is locked signs the caller out, uncounted.
  loja.chamar("auth.bloquear");
  EXPECT_EQ(loja.erro("auth.desbloquear", {{"senha", "x"}}),
            "Conta bloqueada por tentativas falhadas até às 11:00. Peça ao administrador para a desbloquear.");
  EXPECT_EQ(loja.chamar("auth.sessao"), Json(nullptr));
  // Attempts made while the account is already locked leave the counter alone, so it stays at 0.
  EXPECT_EQ(tentativas(), 0);

  // Without a lockout policy failed unlocks never sign out.
  loja.pool().obter().executar("UPDATE utilizadores SET bloqueado_ate = NULL WHERE id = ?", {ana});
  // A limit of 0 turns the lockout off. Seven failures pass the default of five, and the counter
  // still records them.
  politica("seguranca.tentativas", "0");
  loja.entrar("ana", "senha-certa");
  loja.chamar("auth.bloquear");
  for (int i = 0; i < 7; ++i) EXPECT_EQ(loja.erro("auth.desbloquear", {{"senha", "x"}}), kIncorrectos);
  EXPECT_EQ(loja.chamar("auth.sessao")["bloqueada"], true);
  EXPECT_EQ(tentativas(), 7);

  // A user without a PIN cannot unlock with one.
  loja.criar_utilizador(teste::NovoUtilizador("rui"));
  // The PIN tried next is ana's, so this also shows that another user's PIN does not resume rui's
  // session.
  loja.entrar("rui", "senha-certa");
  loja.chamar("auth.bloquear");
  EXPECT_EQ(loja.erro("auth.desbloquear", {{"pin", "4321"}}), kIncorrectos);
}

TEST_F(SessaoPropria, Logout) {
  EXPECT_EQ(loja.chamar("auth.logout"), Json(nullptr));
  EXPECT_EQ(loja.chamar("auth.sessao"), Json(nullptr));
  EXPECT_EQ(loja.estado().sessao_desde(), std::nullopt);
  // Signing out without a session succeeds, ignores its parameters and logs nothing, which is why
  // a single LOGOUT event is expected.
  EXPECT_EQ(loja.chamar("auth.logout", {{"ignorado", 1}}), Json(nullptr));
  EXPECT_EQ(eventos("LOGOUT"), 1);
  EXPECT_EQ(loja.erro("auth.bloquear"), kSemSessao);
}

TEST_F(SessaoPropria, AlterarSenhaRecusas) {
  // A five-character password, which the change itself would refuse, lets the table show that
  // length is checked before the rule that the new password must differ.
  loja.criar_utilizador(teste::NovoUtilizador("curto").com_senha("abc12"));
  struct Caso {
    std::string login;  // signed in as
    std::string atual, nova, erro;
  } casos[] = {
      {"ana", "senha-certa", "abc", "A senha deve ter pelo menos 6 caracteres."},
      {"ana", "senha-certa", "aaaaaa", "Escolha uma senha menos previsível."},
      {"ana", "senha-certa", "senha-certa", "A nova senha tem de ser diferente da actual."},
      {"curto", "abc12", "abc12", "A senha deve ter pelo menos 6 caracteres."},
      {"ana", "errada", "nova-senha-1", "A senha actual está incorrecta."},
  };
  for (const auto& c : casos) {
    // Signs in afresh for each row, since the session decides whose password is being changed.
    loja.entrar(c.login, c.login == "ana" ? "senha-certa" : "abc12");
    EXPECT_EQ(loja.erro("auth.alterarSenha", {{"atual", c.atual}, {"nova", c.nova}}), c.erro) << c.nova;
  }
  // Missing fields are reported before the current password is judged, so this call gets the
  // parameter message.
  EXPECT_EQ(loja.erro("auth.alterarSenha", {{"atual", "x"}}), "Parâmetros inválidos: missing field `nova`");
  loja.sair();
  EXPECT_EQ(loja.erro("auth.alterarSenha", {{"atual", "x"}, {"nova", "y"}}), kSemSessao);
}

// Wrong current passwords share the lockout counter with failed sign-ins, but the message gives no
// hint of the tries left. With a limit of 3, the third guess locks the account and ends the
// session.
TEST_F(SessaoPropria, SenhaActualErradaContaParaOBloqueio) {
  politica("seguranca.tentativas", "3");
  // A locked screen may still call the password change: its guesses count.
  loja.chamar("auth.bloquear");
  Json errada = {{"atual", "palpite"}, {"nova", "nova-senha-1"}};
  EXPECT_EQ(loja.erro("auth.alterarSenha", errada), "A senha actual está incorrecta.");
  EXPECT_EQ(loja.erro("auth.alterarSenha", errada), "A senha actual está incorrecta.");
  EXPECT_EQ(tentativas(), 2);
  EXPECT_EQ(loja.erro("auth.alterarSenha", errada),
            "Conta bloqueada por 3 tentativas falhadas. Tente de novo às 10:30 ou peça ao administrador para a "
            "desbloquear.");
  EXPECT_EQ(loja.chamar("auth.sessao"), Json(nullptr));
  EXPECT_EQ(*loja.pool().obter().inteiro(
                "SELECT COUNT(*) FROM acessos WHERE evento = 'FALHA' AND detalhe = 'senha actual errada'"),
            3);
  EXPECT_EQ(eventos("BLOQUEIO"), 1);
  // Once the account is locked, sign-in refuses even the right password, although the same
  // password would resume a locked session that was still open.
  EXPECT_EQ(loja.erro("auth.login", {{"login", "ana"}, {"senha", "senha-certa"}}),
            "Conta bloqueada por tentativas falhadas até às 10:30. Peça ao administrador para a desbloquear.");

  // A session that outlived the lock loses itself at the first wrong guess.
  loja.entrar_com({"clientes"}, ana);
  EXPECT_EQ(loja.erro("auth.alterarSenha", errada),
            "Conta bloqueada por tentativas falhadas até às 10:30. Peça ao administrador para a desbloquear.");
  EXPECT_EQ(loja.chamar("auth.sessao"), Json(nullptr));
}

TEST_F(SessaoPropria, SenhaProvisoriaMudadaTerminaAsOutrasSessoes) {
  // The provisional flag lets eva sign in but blocks ordinary calls until auth.alterarSenha clears
  // it.
  int64_t eva = loja.criar_utilizador(teste::NovoUtilizador("eva").com_nome("Eva").com_mudar_senha(1));
  teste::Aparelho tablet{"tablet"}, telefone{"telefone", true};
  // Two more sessions of the same user are opened first, so that the change has something to end.
  for (const auto& a : {tablet, telefone}) loja.chamar_em(a, "auth.login", {{"login", "eva"}, {"senha", "senha-certa"}});
  Json s = loja.entrar("eva", "senha-certa");
  EXPECT_EQ(s["mudar_senha"], true);
  EXPECT_EQ(loja.erro("posto.obter"), "Mude a sua senha provisória antes de continuar.");

  // The calling session survives the change and its flag is refreshed in place, so no new sign-in
  // is needed.
  s = loja.chamar("auth.alterarSenha", {{"atual", "senha-certa"}, {"nova", "Nova senha 1"}});
  EXPECT_EQ(s["mudar_senha"], false);
  EXPECT_EQ(s["id"], eva);
  EXPECT_TRUE(loja.chamar("posto.obter").is_object());
  // Both remote devices were signed out; the window keeps its session.
  EXPECT_EQ(loja.erro_em(tablet, "posto.obter"), kSemSessao);
  EXPECT_EQ(loja.erro_em(telefone, "posto.obter"), kSemSessao);
  // The log counts only the other sessions, 2, and leaves out the one that made the change.
  EXPECT_EQ(loja.pool().obter().texto("SELECT detalhe FROM acessos WHERE evento = 'SENHA'"),
            "alterada pelo próprio; 2 outra(s) sessão(ões) terminada(s)");
  // The stored time equals the test clock's start, because this test does not advance it.
  auto u = *loja.pool().obter().linha("SELECT mudar_senha, senha_alterada_em FROM utilizadores WHERE id = ?", {eva});
  EXPECT_EQ(u, Json({{"mudar_senha", 0}, {"senha_alterada_em", teste::kAgoraDeTeste}}));
  EXPECT_EQ(loja.erro("auth.login", {{"login", "eva"}, {"senha", "senha-certa"}}), kIncorrectos);

  // Changed from a browser, the desktop window's session of the same user ends too.
  loja.entrar("eva", "Nova senha 1");
  // The rule depends on who makes the call and not on the kind of device: this time the tablet
  // keeps its session and the window loses it.
  loja.chamar_em(tablet, "auth.login", {{"login", "eva"}, {"senha", "Nova senha 1"}});
  loja.chamar_em(tablet, "auth.alterarSenha", {{"atual", "Nova senha 1"}, {"nova", "Outra senha 2"}});
  EXPECT_EQ(loja.chamar("auth.sessao"), Json(nullptr));
  EXPECT_EQ(loja.chamar_em(tablet, "auth.sessao")["id"], eva);
}

}  // namespace
}  // namespace mercalo
