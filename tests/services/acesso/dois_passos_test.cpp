/*
 * Checks the second sign-in step based on time codes: enrolling, signing in, switching off, reset
 * by an administrator and the policy for Internet sign-ins. Enrolment takes two calls: one hands
 * out a secret without storing it, and the other returns that secret with the password and a
 * current code before the account changes. From then on the account holds an encrypted secret, the
 * last accepted time step and a set of recovery codes, which later sign-ins consult and update.
 * The fixture builds request parameters, reads ana's row and lists the audit trail in order.
 */
#include <gtest/gtest.h>

#include <regex>

#include "acesso/totp.h"
#include "apoio/dois_passos_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "segredos/segredos.h"
#include "apoio/erro_de_teste.h"

namespace mercalo {
namespace {

const std::string kSenhaErrada = "A senha não está certa.";
const std::string kNaoConfere =
    "O código não confere. Confirme que a hora do telemóvel está certa e escreva o código que a aplicação mostra "
    "agora.";
using teste::kIncorrectos;

class DoisPassosConta : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  int64_t ana = 0;
  void SetUp() override { ana = loja.criar_utilizador(teste::NovoUtilizador("ana").com_nome("Ana Lima")); }
  Json ligar(const std::string& segredo, const std::string& codigo, const std::string& senha = "senha-certa") {
    return {{"segredo", segredo}, {"codigo", codigo}, {"senha", senha}};
  }
  // Without a value the codigo key is left out altogether, which differs from sending a blank one.
  Json entrar(const std::optional<std::string>& codigo) {
    Json p = {{"login", "ana"}, {"senha", "senha-certa"}};
    if (codigo) p["codigo"] = *codigo;
    return p;
  }
  // The column name is joined into the SQL because a placeholder can only carry a value, so
  // callers must pass fixed names. The alias v gives the result one key whatever the column.
  Json coluna(const char* c) {
    return (
        *loja.pool().obter().linha(std::string("SELECT ") + c + " AS v FROM utilizadores WHERE id = ?", {ana}))["v"];
  }
  // Each entry joins the acting user's id and the text, so tests check both who acted and in which
  // order.
  std::vector<std::string> auditoria() {
    std::vector<std::string> r;
    auto st = loja.pool().obter().consultar(
        "SELECT utilizador_id || '|' || detalhe FROM auditoria WHERE acao = 'DOIS_PASSOS' ORDER BY id");
    while (st.passo()) r.push_back(st.texto(0));
    return r;
  }
};

TEST_F(DoisPassosConta, LigarUsarEDesligar) {
  loja.entrar("ana", "senha-certa");
  EXPECT_EQ(loja.chamar("auth.doisPassosEstado"),
            Json({{"activo", false}, {"codigos_restantes", 0}, {"exigido_internet", false}}));
  Json novo = loja.chamar("auth.doisPassosNovo");
  const std::string segredo = novo["segredo"];
  // 32 base32 characters of 5 bits each make a 160-bit secret, or 20 bytes.
  EXPECT_TRUE(std::regex_match(segredo, std::regex("[A-Z2-7]{32}")));
  EXPECT_EQ(novo["uri"],
            "otpauth://totp/Mercalo:ana?secret=" + segredo + "&issuer=Mercalo&algorithm=SHA1&digits=6&period=30");
  // Each call draws a new secret. The earlier one can still be enrolled below, because the caller
  // sends the secret back.
  EXPECT_NE(loja.chamar("auth.doisPassosNovo")["segredo"], segredo);
  EXPECT_EQ(coluna("totp_segredo"), nullptr);  // nothing stored until switched on

  const std::string codigo = teste::codigo_agora(segredo);
  Json ligado = loja.chamar("auth.doisPassosLigar", ligar(segredo, codigo));
  // The codes come back in this answer in readable form; afterwards the status call reports only
  // how many remain.
  ASSERT_EQ(ligado["codigos"].size(), 8u);
  const std::string recuperacao = ligado["codigos"][3];
  const std::string guardado = coluna("totp_segredo");
  // The column holds an encrypted value with a prefix and must be decrypted before it can be
  // compared.
  EXPECT_TRUE(guardado.starts_with("mcs1:"));
  EXPECT_EQ(segredos::decifrar_valor(guardado).valor, segredo);
  // Enrolment records the step of the code it accepted, so that this code cannot be used again to
  // sign in.
  EXPECT_EQ(coluna("totp_ultimo"), acesso::passo_totp());
  EXPECT_EQ(loja.chamar("auth.doisPassosEstado"),
            Json({{"activo", true}, {"codigos_restantes", 8}, {"exigido_internet", false}}));

  // The table needs a closed session and runs in order, since each accepted code changes what
  // later rows may use.
  loja.chamar("auth.logout");
  // A right password without a code gets a request for the second step and not an error. If
  // enrolment used step n, codes for n and n-1 are refused as not newer, n+1 is accepted within
  // the window, and repeating n+1 fails. A recovery code works alongside this once.
  struct Caso {
    std::optional<std::string> codigo;
    std::string erro;  // empty: signed in
    Json resposta;
  } casos[] = {
      {std::nullopt, "", {{"dois_passos", true}}},
      {"  ", "", {{"dois_passos", true}}},
      {codigo, kIncorrectos, nullptr},  // the enrolment's code does not sign in
      {teste::codigo_agora(segredo, -1), kIncorrectos, nullptr},
      {teste::codigo_agora(segredo, 1), "", nullptr},
      {teste::codigo_agora(segredo, 1), kIncorrectos, nullptr},  // replay
      {recuperacao, "", nullptr},
      {recuperacao, kIncorrectos, nullptr},  // used once only
  };
  for (const auto& c : casos) {
    if (!c.erro.empty()) {
      EXPECT_EQ(loja.erro("auth.login", entrar(c.codigo)), c.erro) << c.codigo.value_or("-");
      continue;
    }
    Json r = loja.chamar("auth.login", entrar(c.codigo));
    // A null answer in the table stands for a full sign-in, checked by the user id; otherwise the
    // whole object must match.
    if (c.resposta.is_null()) {
      EXPECT_EQ(r["id"], ana) << c.codigo.value_or("-");
    } else {
      EXPECT_EQ(r, c.resposta);
    }
  }
  // One of the eight codes was spent in the table; the refused reuse did not take another.
  EXPECT_EQ(loja.chamar("auth.doisPassosEstado")["codigos_restantes"], 7);

  // Switching off: password first, then a code that still works.
  EXPECT_EQ(loja.erro("auth.doisPassosDesligar", {{"senha", "errada"}, {"codigo", ""}}), kSenhaErrada);
  EXPECT_EQ(loja.erro("auth.doisPassosDesligar", {{"senha", "senha-certa"}, {"codigo", ""}}), "O código não confere.");
  EXPECT_EQ(loja.erro("auth.doisPassosDesligar", {{"senha", "senha-certa"}, {"codigo", recuperacao}}),
            "O código não confere.");
  // An unused recovery code also confirms switching off. It is spent in doing so, which explains
  // the audit line with 6 left.
  EXPECT_EQ(loja.chamar("auth.doisPassosDesligar", {{"senha", "senha-certa"}, {"codigo", ligado["codigos"][0]}}),
            Json({{"activo", false}, {"codigos_restantes", 0}, {"exigido_internet", false}}));
  // Secret, last step and recovery codes are cleared together, so a later enrolment starts from
  // nothing.
  EXPECT_EQ(coluna("totp_segredo"), nullptr);
  EXPECT_EQ(coluna("totp_ultimo"), nullptr);
  EXPECT_EQ(coluna("totp_recuperacao"), nullptr);
  const std::string id = std::to_string(ana);
  EXPECT_EQ(auditoria(), (std::vector<std::string>{id + "|Verificação em dois passos ligada para ana",
                                                   id + "|Entrada com um código de recuperação (restam 7)",
                                                   id + "|Entrada com um código de recuperação (restam 6)",
                                                   id + "|Verificação em dois passos desligada por ana"}));
  // Off already: an empty code is enough, and only the audit row is written.
  EXPECT_EQ(loja.chamar("auth.doisPassosDesligar", {{"senha", "senha-certa"}, {"codigo", ""}})["activo"], false);
  EXPECT_EQ(auditoria().size(), 5u);
}

TEST_F(DoisPassosConta, LigarRecusas) {
  loja.entrar("ana", "senha-certa");
  const std::string segredo = loja.chamar("auth.doisPassosNovo")["segredo"];
  const std::string codigo = teste::codigo_agora(segredo);
  // 15 bytes encode to 24 base32 characters without padding. The matching code sent with it shows
  // that the secret is refused for its length.
  const std::string curto = acesso::base32_codificar("0123456789abcde");  // 15 bytes
  // The first row is wrong in both password and code, and the password message wins. Adding a 1
  // breaks the secret because base32 uses only A to Z and 2 to 7.
  struct Caso {
    Json params;
    std::string erro;
  } casos[] = {
      {ligar(segredo, "000000", "errada"), kSenhaErrada},  // the password is checked first
      {ligar(segredo + "1", codigo), "Segredo inválido: comece de novo."},
      {ligar(curto, teste::codigo_agora(curto)), "Segredo inválido: comece de novo."},
      // Three steps ahead: past the window of one step either side even when the argon2 checks of the cases
      // before it (slow on a loaded machine) let the clock cross into the next step.
      {ligar(segredo, teste::codigo_agora(segredo, 3)), kNaoConfere},
      {ligar(segredo, "abcdef"), kNaoConfere},
  };
  for (const auto& c : casos) EXPECT_EQ(loja.erro("auth.doisPassosLigar", c.params), c.erro) << c.params.dump();
  // A refused enrolment must leave neither a stored secret nor an audit entry.
  EXPECT_EQ(coluna("totp_segredo"), nullptr);
  EXPECT_TRUE(auditoria().empty());
}

// Both calls ask for the password again, and a wrong one feeds the same lockout counter as a
// failed sign-in. It counts for switching off too, although ana has no second step here.
TEST_F(DoisPassosConta, SenhaErradaAoLigarOuDesligarContaParaOBloqueio) {
  const std::string bloqueada =
      "Conta bloqueada por 5 tentativas falhadas. Tente de novo às 10:30 ou peça ao administrador para a desbloquear.";
  struct Caso {
    std::string metodo;
    Json params;
    std::string detalhe;
  } casos[] = {
      {"auth.doisPassosLigar", ligar("JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP", "000000", "errada"),
       "senha errada ao ligar os dois passos"},
      {"auth.doisPassosDesligar", {{"senha", "errada"}, {"codigo", "000000"}}, "senha errada ao desligar os dois passos"},
  };
  for (const auto& c : casos) {
    // The previous row ends with the account locked, so counter and lock are reset before the next
    // sign-in.
    loja.pool().obter().executar("UPDATE utilizadores SET tentativas = 0, bloqueado_ate = NULL WHERE id = ?", {ana});
    loja.entrar("ana", "senha-certa");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(loja.erro(c.metodo, c.params), kSenhaErrada) << c.metodo;
    EXPECT_EQ(coluna("tentativas"), 4) << c.metodo;
    // The fifth locks the account, which takes the session with it.
    EXPECT_EQ(loja.erro(c.metodo, c.params), bloqueada) << c.metodo;
    EXPECT_EQ(loja.chamar("auth.sessao"), Json(nullptr)) << c.metodo;
    // Filtering by the detail text keeps the two rows apart: each must log its own five failures.
    EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM acessos WHERE evento = 'FALHA' AND detalhe = ?",
                                          {c.detalhe}),
              5);
  }
}

// People may copy the secret by hand, so enrolment accepts lower case, spaces, hyphens and
// trailing padding, but stores the plain upper-case form.
TEST_F(DoisPassosConta, SegredoDevolvidoEmOutraFormaGuardaOCanonico) {
  loja.entrar("ana", "senha-certa");
  const std::string segredo = loja.chamar("auth.doisPassosNovo")["segredo"];
  std::string solto;
  for (size_t i = 0; i < segredo.size(); ++i) {
    solto.push_back(char(std::tolower(static_cast<unsigned char>(segredo[i]))));
    // A separator follows every fourth character except the last, a space and a hyphen in turn: 32
    // characters get seven separators, in the shape abcd efgh-ijkl.
    if (i % 4 == 3 && i + 1 < segredo.size()) solto += i % 8 == 3 ? " " : "-";
  }
  // The code is one step old, which enrolment accepts. The stored step is then that of the code
  // and not the current one.
  loja.chamar("auth.doisPassosLigar", ligar(solto + "==", teste::codigo_agora(segredo, -1)));
  EXPECT_EQ(segredos::decifrar_valor(coluna("totp_segredo").get<std::string>()).valor, segredo);
  EXPECT_EQ(coluna("totp_ultimo"), acesso::passo_totp() - 1);
  // Enrolling again replaces the secret and the codes.
  const std::string outro = loja.chamar("auth.doisPassosNovo")["segredo"];
  loja.chamar("auth.doisPassosLigar", ligar(outro, teste::codigo_agora(outro)));
  EXPECT_EQ(segredos::decifrar_valor(coluna("totp_segredo").get<std::string>()).valor, outro);
}

TEST_F(DoisPassosConta, EnderecoDaAplicacaoCodificaOLogin) {
  // Letters outside ASCII are escaped byte by byte in UTF-8, so ã becomes %C3%A3, and a space
  // becomes %20. The colon in a login is escaped because a plain one separates the issuer from the
  // account in the label.
  const std::pair<const char*, const char*> casos[] = {{"caixa.2", "Mercalo:caixa.2?"},
                                                       {"gestão", "Mercalo:gest%C3%A3o?"},
                                                       {"a b", "Mercalo:a%20b?"},
                                                       {"x:y_z-1", "Mercalo:x%3Ay_z-1?"}};
  for (const auto& [login, rotulo] : casos) {
    int64_t id = loja.criar_utilizador(teste::NovoUtilizador(login));
    loja.entrar(login, "senha-certa");
    std::string uri = loja.chamar("auth.doisPassosNovo")["uri"];
    EXPECT_EQ(uri.substr(0, uri.find("secret=")), std::string("otpauth://totp/") + rotulo) << login;
    EXPECT_GT(id, 0);
  }
}

TEST_F(DoisPassosConta, ReposicaoPeloAdministrador) {
  // Puts ana's second step in place through the helper, without a session or the enrolment calls.
  teste::ligar_dois_passos(loja.pool(), ana);
  int64_t rui = loja.criar_utilizador(teste::NovoUtilizador("rui"));
  loja.entrar("rui", "senha-certa");  // a cashier
  EXPECT_EQ(loja.erro("utilizadores.doisPassosRepor", {{"id", ana}}), "Sem permissão para esta operação.");
  loja.sair();
  EXPECT_EQ(loja.erro("utilizadores.doisPassosRepor", {{"id", ana}}), "Sessão inválida. Inicie sessão novamente.");
  loja.entrar_como_admin();
  // An unknown user is reported as not found, and like the two refusals before it leaves no audit
  // entry.
  EXPECT_EQ(loja.erro("utilizadores.doisPassosRepor", {{"id", 999}}), "Registo não encontrado.");
  EXPECT_EQ(loja.chamar("utilizadores.doisPassosRepor", {{"id", ana}}), Json({{"ok", true}}));
  EXPECT_EQ(coluna("totp_segredo"), nullptr);
  EXPECT_EQ(coluna("totp_recuperacao"), nullptr);
  EXPECT_EQ(loja.chamar("utilizadores.doisPassosRepor", {{"id", rui}}), Json({{"ok", true}}));  // had none
  // The id 1 at the front is the administrator who acted, not the user who was reset. The reset is
  // recorded even for rui, who had nothing to clear.
  EXPECT_EQ(auditoria(), (std::vector<std::string>{"1|Verificação em dois passos de ana reposta pelo administrador",
                                                   "1|Verificação em dois passos de rui reposta pelo administrador"}));
  EXPECT_EQ(loja.entrar("ana", "senha-certa")["id"], ana);  // no code asked any more
}

TEST_F(DoisPassosConta, SemSessao) {
  for (const char* m : {"auth.doisPassosEstado", "auth.doisPassosNovo"})
    EXPECT_EQ(loja.erro(m), "Sessão inválida. Inicie sessão novamente.") << m;
  EXPECT_EQ(loja.erro("auth.doisPassosLigar", ligar("A", "1")), "Sessão inválida. Inicie sessão novamente.");
  EXPECT_EQ(loja.erro("auth.doisPassosDesligar", {{"senha", "x"}, {"codigo", "1"}}),
            "Sessão inválida. Inicie sessão novamente.");
}

// With the policy on, an Internet sign-in by an account without the second step is refused despite
// the right password, while the tablet, which is not marked as Internet, still gets in.
TEST_F(DoisPassosConta, EntradaPelaInternetSegueAPolitica) {
  const std::string exigida =
      "Para entrar pela Internet, esta conta precisa da verificação em dois passos. Ligue-a no Mercalo da loja (menu "
      "do utilizador → Verificação em dois passos).";
  teste::Aparelho telefone{"token-telefone", true}, tablet{"token-tablet"};
  // The account has no second step, so the code sent along is ignored and does not spoil the
  // sign-in.
  const Json p = {{"login", "ana"}, {"senha", "senha-certa"}, {"codigo", "123456"}};
  struct Caso {
    std::optional<std::string> politica;
    const teste::Aparelho* aparelho;
    std::string erro;
  } casos[] = {
      {std::nullopt, &telefone, ""},
      {"0", &telefone, ""},
      {"1", &telefone, exigida},
      {"1", &tablet, ""},
  };
  for (const auto& c : casos) {
    // Removing the row first lets the case without a value test a missing setting, which behaves
    // like 0.
    loja.pool().obter().executar("DELETE FROM config WHERE chave = 'seguranca.dois_passos_internet'");
    if (c.politica)
      loja.pool().obter().executar("INSERT INTO config (chave, valor) VALUES ('seguranca.dois_passos_internet', ?)",
                                   {*c.politica});
    if (c.erro.empty())
      EXPECT_EQ(loja.chamar_em(*c.aparelho, "auth.login", p)["id"], ana);
    else
      EXPECT_EQ(loja.erro_em(*c.aparelho, "auth.login", p), c.erro);
  }
  // The last row leaves the policy on, so the status reports the requirement even to a device it
  // does not bar.
  loja.chamar_em(tablet, "auth.login", p);
  EXPECT_EQ(loja.chamar_em(tablet, "auth.doisPassosEstado")["exigido_internet"], true);
}

}  // namespace
}  // namespace mercalo
