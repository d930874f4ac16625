/*
 * Exercises signing in with a PIN alone (auth.loginPin) and approving an operation with another
 * user's PIN (auth.autorizar) through a test store. The Pin fixture creates ana, a second
 * workstation and the setting that allows PIN sign-in; Autorizar builds on it with a signed-in
 * session and approvers of differing limits and permissions. Wrong PINs are counted per
 * workstation, so the order of calls within a test matters: each attempt depends on the count and
 * wait left by earlier ones. Tables of cases move the test clock forward or back to trace when the
 * bar starts, ends and restarts.
 */
#include <gtest/gtest.h>

#include "acesso/senhas.h"
#include "apoio/loja_de_teste.h"
#include "core/relogio.h"

namespace mercalo {
namespace {

const std::string kDemasiadas = "Demasiadas tentativas com PIN neste posto. Aguarde 5 minutos ou entre com a senha.";
const std::string kDemasiadasAutorizar = "Demasiadas tentativas com PIN neste posto. Aguarde 5 minutos.";

class Pin : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  int64_t ana = 0;
  // The second field marks a device that comes in by the Internet, which PIN sign-in refuses; the
  // third is the workstation number, matching the postos row added in SetUp.
  teste::Aparelho caixa2{"caixa-2", false, 2};
  void SetUp() override {
    ana = loja.criar_utilizador(teste::NovoUtilizador("ana").com_nome("Ana Lima").com_pin("4321"));
    loja.pool().obter().executar("INSERT INTO postos (id, descricao, armazem_id) VALUES (2, 'Caixa 2', 1)");
    // An UPDATE changes nothing when the key is absent, so the fixture relies on the store already
    // holding this setting.
    loja.pool().obter().executar("UPDATE config SET valor = '1' WHERE chave = 'seguranca.login_pin'");
  }
  Json pin(const std::string& p) { return {{"pin", p}}; }
  // A PIN stored with the full cost, so concurrent checks overlap as in a shop.
  void pin_de_custo_real(int64_t id, const std::string& p) {
    loja.pool().obter().executar("UPDATE utilizadores SET pin_hash = ? WHERE id = ?", {acesso::hash_senha(p), id});
  }
};

// Wrong PINs use up the workstation's five tries even when blank, while a right PIN on a locked
// account neither adds to the count nor clears it. Four refusals in the table plus the later 0000
// make five, so the last 4321 is barred.
TEST_F(Pin, EntradaComPin) {
  loja.criar_utilizador(teste::NovoUtilizador("inativo").com_pin("9999").com_ativo(0));
  Json s = loja.chamar("auth.loginPin", pin(" 4321 "));
  EXPECT_EQ(s["id"], ana);
  // The sign-in answer and the session query must return the same object, so a client can use
  // either.
  EXPECT_EQ(loja.chamar("auth.sessao"), s);
  EXPECT_EQ(loja.pool().obter().texto("SELECT detalhe FROM acessos WHERE evento = 'LOGIN'"), "PIN");
  struct Caso {
    std::string pin;
  } recusados[] = {{"9999"}, {""}, {"   "}, {"1234"}};
  for (const auto& c : recusados) EXPECT_EQ(loja.erro("auth.loginPin", pin(c.pin)), "PIN incorrecto.") << c.pin;
  // A wrong PIN identifies nobody, so its log row has no user and an empty login. The PIN of the
  // inactive user is logged the same way as an unknown one.
  EXPECT_EQ(*loja.pool().obter().inteiro("SELECT COUNT(*) FROM acessos WHERE evento = 'FALHA' AND utilizador_id IS "
                                         "NULL AND login = '' AND detalhe = 'PIN errado'"),
            4);
  // PIN failures are not charged to an account's own attempt counter, unlike wrong passwords.
  EXPECT_EQ(*loja.pool().obter().inteiro("SELECT SUM(tentativas) FROM utilizadores"), 0);

  // A right PIN of a locked account: its lockout, and the workstation's count stays.
  loja.pool().obter().executar("UPDATE utilizadores SET bloqueado_ate = '2025-03-07T10:40:00' WHERE id = ?", {ana});
  EXPECT_EQ(loja.erro("auth.loginPin", pin("4321")), "Conta bloqueada por tentativas falhadas até às 10:40.");
  EXPECT_EQ(loja.erro("auth.loginPin", pin("0000")), "PIN incorrecto.");
  EXPECT_EQ(loja.erro("auth.loginPin", pin("4321")), kDemasiadas);
}

TEST_F(Pin, EntradaComPinDesligadaOuPelaInternet) {
  teste::Aparelho telefone{"telefone", true};
  EXPECT_EQ(loja.erro_em(telefone, "auth.loginPin", pin("4321")),
            "A entrada só com o PIN não se usa pela Internet. Entre com o utilizador e a senha.");
  loja.pool().obter().executar("UPDATE config SET valor = '0' WHERE chave = 'seguranca.login_pin'");
  EXPECT_EQ(loja.erro("auth.loginPin", pin("4321")), "A entrada por PIN não está activada.");
  EXPECT_EQ(loja.erro_em(caixa2, "auth.loginPin", pin("4321")), "A entrada por PIN não está activada.");
  // Refusals by device or by setting happen without an entry in the access log.
  EXPECT_EQ(*loja.pool().obter().inteiro("SELECT COUNT(*) FROM acessos"), 0);
}

// The wait is 300,000 ms from the latest wrong PIN that was actually tried. A barred attempt does
// not extend it: the one at 299,000 ms is refused, yet 1,000 ms later a try is accepted.
TEST_F(Pin, CincoPinsErradosBarramOPosto) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(loja.erro("auth.loginPin", pin("0000")), "PIN incorrecto.");
  // Rows run in order and share one clock and one count. After the sixth wrong PIN, going back
  // 600,000 ms and forward 900,000 ms lands exactly 300,000 ms later, so the right PIN works. The
  // final wrong and right pair shows that the count was cleared, since otherwise one more mistake
  // would bar the workstation again.
  struct Caso {
    int64_t avanco_ms;
    std::string pin;
    bool noutro_posto;
    std::string erro;  // empty: signs in
  } casos[] = {
      {0, "4321", false, kDemasiadas},     // even the right PIN
      {0, "4321", true, ""},               // another workstation is not affected
      {299'000, "4321", false, kDemasiadas},
      {1'000, "0000", false, "PIN incorrecto."},  // the wait is over: one more try, and it restarts the wait
      {0, "4321", false, kDemasiadas},
      {-600'000, "4321", false, kDemasiadas},  // a clock set back also bars
      {900'000, "4321", false, ""},            // the wait is over: the right PIN clears the count
      {0, "0000", false, "PIN incorrecto."},
      {0, "4321", false, ""},
  };
  for (const auto& c : casos) {
    relogio::avancar_ms(c.avanco_ms);
    if (c.erro.empty()) {
      Json s = c.noutro_posto ? loja.chamar_em(caixa2, "auth.loginPin", pin(c.pin))
                              : loja.chamar("auth.loginPin", pin(c.pin));
      EXPECT_EQ(s["id"], ana);
    } else {
      EXPECT_EQ(c.noutro_posto ? loja.erro_em(caixa2, "auth.loginPin", pin(c.pin))
                               : loja.erro("auth.loginPin", pin(c.pin)),
                c.erro);
    }
  }
}

TEST_F(Pin, RajadaDePinsErradosTestaSoCincoNoPosto) {
  pin_de_custo_real(ana, "4321");
  // The tries must be reserved before the slow hash check finishes. If calls were counted only
  // afterwards, many of the 200 could pass the limit together; here 5 are checked and 195 are
  // barred.
  EXPECT_EQ(loja.rajada(200, "auth.loginPin", pin("0000")),
            (std::map<std::string, int>{{"PIN incorrecto.", 5}, {kDemasiadas, 195}}));
  // Barred calls are not logged as wrong PINs, so the log holds five rows and not 200.
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM acessos WHERE detalhe = 'PIN errado'"), 5);
}

class Autorizar : public Pin {
 protected:
  void SetUp() override {
    Pin::SetUp();
    // auth.autorizar needs an open session on the calling device, whoever owns the PIN. Pin::SetUp
    // must run first because it creates ana.
    loja.entrar("ana", "senha-certa");
    // Each approver has a distinct PIN, because the PIN alone decides who is approving.
    loja.criar_utilizador(teste::NovoUtilizador("g10").com_nome("Gestor 10").com_perfil("GESTOR").com_pin("1010")
                              .com_limite_desconto(10));
    loja.criar_utilizador(teste::NovoUtilizador("g0").com_perfil("GESTOR").com_pin("2000"));
    loja.criar_utilizador(teste::NovoUtilizador("g15").com_perfil("GESTOR").com_pin("1515").com_limite_desconto(15));
    loja.criar_utilizador(teste::NovoUtilizador("adm").com_perfil("ADMIN").com_pin("3000")
                              .com_permissoes(R"(["clientes"])"));
    loja.criar_utilizador(teste::NovoUtilizador("proprio").com_perfil("GESTOR").com_pin("4000")
                              .com_permissoes(R"(["clientes"])"));
  }
  // The default discount of 15 separates the approvers: 1515 just fits its limit of 15, while 1010
  // is known but stops at 10.
  Json pedido(const std::string& p, const std::string& permissao = "pos.desconto", double desconto = 15) {
    return {{"pin", p}, {"permissao", permissao}, {"desconto", desconto}};
  }
};

TEST_F(Autorizar, DentroEAcimaDoLimiteDeDesconto) {
  const std::string sem = "O utilizador deste PIN não tem permissão (ou limite de desconto) para esta operação.";
  // A known PIN without the right gets a different message from an unknown one. The 10.0000000001
  // row shows that a tiny rounding excess over a limit of 10 is tolerated, and a request without a
  // discount skips the limit. Permission names are case-sensitive.
  struct Caso {
    Json params;
    std::string erro;  // empty: authorised
    std::string nome;
  } casos[] = {
      {{{"pin", "1010"}, {"permissao", "pos.desconto"}, {"desconto", 15}}, sem, ""},
      {{{"pin", "1010"}, {"permissao", "pos.desconto"}, {"desconto", 10}}, "", "Gestor 10"},
      {{{"pin", " 1010 "}, {"permissao", "pos.desconto"}, {"desconto", 10.0000000001}}, "", "Gestor 10"},
      {{{"pin", "1010"}, {"permissao", "pos.desconto"}}, "", "Gestor 10"},
      {{{"pin", "2000"}, {"permissao", "pos.desconto"}, {"desconto", 90}}, "", "g0"},  // 0: no limit
      {{{"pin", "1515"}, {"permissao", "pos.desconto"}, {"desconto", 15}}, "", "g15"},  // the limit is inclusive
      {{{"pin", "3000"}, {"permissao", "sistema.utilizadores"}}, "", "adm"},  // ADMIN holds every name
      {{{"pin", "4000"}, {"permissao", "pos.desconto"}}, sem, ""},  // the own list lacks it
      {{{"pin", "1010"}, {"permissao", "sistema.utilizadores"}}, sem, ""},
      {{{"pin", "1010"}, {"permissao", "POS.DESCONTO"}}, sem, ""},
      {{{"pin", "4321"}, {"permissao", "pos.desconto"}}, sem, ""},  // a till operator's own PIN
      {{{"pin", "5555"}, {"permissao", "pos.desconto"}}, "PIN inválido.", ""},
      {{{"pin", "  "}, {"permissao", "pos.desconto"}}, "PIN inválido.", ""},
  };
  for (const auto& c : casos) {
    if (c.erro.empty()) {
      Json r = loja.chamar("auth.autorizar", c.params);
      EXPECT_EQ(r["nome"], c.nome) << c.params;
      EXPECT_EQ(r.size(), 3u);
    } else {
      EXPECT_EQ(loja.erro("auth.autorizar", c.params), c.erro) << c.params;
    }
  }
  // The answer carries the approver's own limit, 10, and not the 5 that was asked for.
  EXPECT_EQ(loja.chamar("auth.autorizar", pedido("1010", "pos.desconto", 5))["limite_desconto"], 10.0);
  // Neither approvals nor refused PINs reach the access log here; only sign-ins do.
  EXPECT_EQ(*loja.pool().obter().inteiro("SELECT COUNT(*) FROM acessos WHERE evento <> 'LOGIN'"), 0);
  EXPECT_EQ(loja.erro("auth.autorizar", {{"pin", "1010"}}), "Parâmetros inválidos: missing field `permissao`");
  loja.sair();
  EXPECT_EQ(loja.erro("auth.autorizar", pedido("1010")), "Sessão inválida. Inicie sessão novamente.");
}

TEST_F(Autorizar, RajadaDePinsErradosTestaSoCincoNoPosto) {
  pin_de_custo_real(ana, "4321");
  // The same limit of five holds for concurrent approvals, with a message that offers no password
  // alternative.
  EXPECT_EQ(loja.rajada(200, "auth.autorizar", pedido("0000")),
            (std::map<std::string, int>{{"PIN inválido.", 5}, {kDemasiadasAutorizar, 195}}));
  EXPECT_EQ(loja.erro("auth.autorizar", pedido("1515")), kDemasiadasAutorizar);
}

TEST_F(Autorizar, PinsErradosBarramAsAutorizacoesDoPosto) {
  // The second workstation needs its own session before it can ask for an approval.
  loja.chamar_em(caixa2, "auth.login", {{"login", "ana"}, {"senha", "senha-certa"}});
  // Five different values, 90 to 94, are used, so the count follows the workstation and not a
  // repeated PIN.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(loja.erro("auth.autorizar", pedido("9" + std::to_string(i))), "PIN inválido.");
  // The 1010 row comes once the wait is over and is refused for its limit, yet 1515 succeeds
  // straight after. A known PIN without the right therefore does not restart the wait; only an
  // unknown one does.
  struct Caso {
    int64_t avanco_ms;
    std::string pin;
    bool noutro_posto;
    std::string erro;  // empty: authorised
  } casos[] = {
      {0, "1515", false, kDemasiadasAutorizar},  // even the right PIN
      {0, "1515", true, ""},                     // another workstation is not affected
      {299'000, "1515", false, kDemasiadasAutorizar},
      {1'000, "0000", false, "PIN inválido."},   // one more try after the wait, and it restarts the wait
      {0, "1515", false, kDemasiadasAutorizar},
      {300'000, "1010", false, "O utilizador deste PIN não tem permissão (ou limite de desconto) para esta operação."},
      {0, "1515", false, ""},                    // authorised: the count is cleared
      {0, "0000", false, "PIN inválido."},
      {0, "1515", false, ""},
  };
  for (const auto& c : casos) {
    relogio::avancar_ms(c.avanco_ms);
    if (c.erro.empty()) {
      Json r = c.noutro_posto ? loja.chamar_em(caixa2, "auth.autorizar", pedido(c.pin))
                              : loja.chamar("auth.autorizar", pedido(c.pin));
      EXPECT_EQ(r["nome"], "g15");
    } else {
      EXPECT_EQ(c.noutro_posto ? loja.erro_em(caixa2, "auth.autorizar", pedido(c.pin))
                               : loja.erro("auth.autorizar", pedido(c.pin)),
                c.erro);
    }
  }
  // PIN sign-ins of the workstation keep their own count.
  EXPECT_EQ(loja.chamar("auth.loginPin", pin("4321"))["id"], ana);
}

}  // namespace
}  // namespace mercalo
