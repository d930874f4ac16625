/*
 * Exercises recovering a forgotten password with the two-step code. It takes two calls:
 * `auth.recuperarVerificar` trades a login and a code for a token, and `auth.recuperarConcluir`
 * trades that token and a new password for the change. The fixture creates a user with two steps
 * turned on and keeps the secret and the recovery codes, so each test can make valid codes. The
 * tests follow how long the token lives, what uses it up, how wrong codes count towards the lock,
 * and what the access log records at each step.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "apoio/dois_passos_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "rpc/despacho.h"

namespace mercalo {
namespace {

// One text for an unknown login, an account without two steps, a disabled account and a wrong
// code, so the caller can't tell which it was; the actual reason goes to the access log.
const std::string kRecusa =
    "Utilizador ou código de verificação incorrectos. Sem a verificação em dois passos, peça ao administrador uma "
    "senha provisória.";
const std::string kExpirou = "O pedido para mudar a senha expirou. Comece de novo.";
const std::string kInternet =
    "A senha não se recupera pela Internet. Use um posto da loja, ou peça ao administrador uma senha provisória.";

class Recuperacao : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  int64_t ana = 0;
  teste::DoisPassosDeTeste dp;
  void SetUp() override {
    // The login is stored as "Ana" so that the log shows whether it holds the stored or the typed
    // form, and the flag to change the password is set so that clearing it can be seen.
    ana = loja.criar_utilizador(teste::NovoUtilizador("Ana").com_nome("Ana Lima").com_mudar_senha(1));
    dp = teste::ligar_dois_passos(loja.pool(), ana);
  }
  Json verificar(const std::string& login, const std::string& codigo) { return {{"login", login}, {"codigo", codigo}}; }
  Json concluir(const std::string& token, const std::string& nova) { return {{"token", token}, {"nova", nova}}; }
  // Uses up the current code, since a code yields a single token; a test that calls this can't
  // present the same code again.
  std::string token() {
    return loja.chamar("auth.recuperarVerificar", verificar("ana", teste::codigo_agora(dp.segredo)))["token"];
  }
  Json conta() {
    return *loja.pool().obter().linha("SELECT tentativas, bloqueado_ate, mudar_senha FROM utilizadores WHERE id = ?",
                                      {ana});
  }
  std::vector<std::string> acessos() {
    std::vector<std::string> r;
    // An unknown login has no user id, and the COALESCE keeps such a row readable as "NULL"
    // instead of turning the whole text NULL.
    auto st = loja.pool().obter().consultar(
        "SELECT evento || '|' || COALESCE(utilizador_id, 'NULL') || '|' || login || '|' || detalhe FROM acessos "
        "ORDER BY id");
    while (st.passo()) r.push_back(st.texto(0));
    return r;
  }
};

TEST_F(Recuperacao, CodigoDaTokenETokenMudaASenha) {
  // Starts with three failures so that the return to 0 at the end is a real change.
  loja.pool().obter().executar("UPDATE utilizadores SET tentativas = 3 WHERE id = ?", {ana});
  Json r = loja.chamar("auth.recuperarVerificar", verificar("  ANA ", teste::codigo_agora(dp.segredo)));
  const std::string t = r["token"];
  EXPECT_TRUE(std::regex_match(t, std::regex("[0-9a-f]{64}")));
  EXPECT_EQ(r["nome"], "Ana Lima");
  EXPECT_EQ(r["minutos"], 10);
  // Neither of the two refused passwords uses up the token: the same one succeeds below, even with
  // spaces around it.
  EXPECT_EQ(loja.erro("auth.recuperarConcluir", concluir(t, "senha-certa")),
            "A nova senha tem de ser diferente da actual.");
  EXPECT_EQ(loja.erro("auth.recuperarConcluir", concluir(t, "abc")), "A senha deve ter pelo menos 6 caracteres.");
  EXPECT_EQ(loja.chamar("auth.recuperarConcluir", concluir(" " + t + " ", "nova-senha-1")), Json({{"ok", true}}));
  EXPECT_EQ(loja.erro("auth.recuperarConcluir", concluir(t, "nova-senha-2")), kExpirou);  // used
  EXPECT_EQ(conta(), Json({{"tentativas", 0}, {"bloqueado_ate", nullptr}, {"mudar_senha", 0}}));
  EXPECT_EQ(loja.erro("auth.login", {{"login", "ana"}, {"senha", "senha-certa"}}), "Utilizador ou senha incorrectos.");
  const std::string id = std::to_string(ana);
  // The refused passwords and the used token leave no entries. The first entry holds the login as
  // typed without the spaces, the second the stored one, and the third the typed one again.
  EXPECT_EQ(acessos(), (std::vector<std::string>{"RECUPERACAO|" + id + "|ANA|código de dois passos conferido",
                                                 "SENHA|" + id + "|Ana|recuperada com a verificação em dois passos",
                                                 "FALHA|" + id + "|ana|senha errada"}));
  // The new password is accepted, but two steps remain on, so the sign-in still asks for the code.
  EXPECT_EQ(loja.chamar("auth.login", {{"login", "ana"}, {"senha", "nova-senha-1"}}), Json({{"dois_passos", true}}));
}

TEST_F(Recuperacao, TokenValeDezMinutos) {
  const std::string t = token();
  relogio::avancar_ms(599'000);
  // Sending the current password is a way to probe the token: this error can only come once the
  // token is accepted, and it doesn't use it up. At 599 s it is alive; at 600 s it has expired, so
  // the probe didn't extend it.
  EXPECT_EQ(loja.erro("auth.recuperarConcluir", concluir(t, "senha-certa")),
            "A nova senha tem de ser diferente da actual.");
  relogio::avancar_ms(1000);
  EXPECT_EQ(loja.erro("auth.recuperarConcluir", concluir(t, "nova-senha-1")), kExpirou);
  EXPECT_EQ(loja.erro("auth.recuperarConcluir", concluir("", "nova-senha-1")), kExpirou);
}

TEST_F(Recuperacao, Recusas) {
  int64_t sem = loja.criar_utilizador(teste::NovoUtilizador("rui"));
  int64_t inativo = loja.criar_utilizador(teste::NovoUtilizador("eva").com_ativo(0));
  // Two steps are turned on for the disabled account as well, so that being disabled is the only
  // thing that can refuse it.
  teste::ligar_dois_passos(loja.pool(), inativo);
  struct Caso {
    std::string login, codigo, erro, acesso;
  } casos[] = {
      {"ninguem", "123456", kRecusa, "FALHA|NULL|ninguem|recuperação da senha: utilizador inexistente"},
      {"rui", "123456", kRecusa, "FALHA|" + std::to_string(sem) + "|rui|recuperação da senha: conta sem dois passos"},
      {"eva", "123456", kRecusa, "FALHA|" + std::to_string(inativo) + "|eva|recuperação da senha: conta desactivada"},
      {"ana", "000000", kRecusa, "FALHA|" + std::to_string(ana) + "|ana|recuperação da senha: código errado"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(loja.erro("auth.recuperarVerificar", verificar(c.login, c.codigo)), c.erro) << c.login;
    EXPECT_EQ(acessos().back(), c.acesso);
  }
  // Only a wrong code on an account that could recover counts as a failed attempt; the account
  // without two steps stays at 0.
  EXPECT_EQ(*loja.pool().obter().inteiro("SELECT tentativas FROM utilizadores WHERE id = ?", {sem}), 0);
  EXPECT_EQ(conta()["tentativas"], 1);
}

TEST_F(Recuperacao, CodigosErradosContamParaOBloqueio) {
  // Wrong passwords and wrong codes share one counter: this failure, the three in the loop and the
  // one after it make five, and the fifth answers with the lock.
  loja.erro("auth.login", {{"login", "ana"}, {"senha", "errada"}});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(loja.erro("auth.recuperarVerificar", verificar("ana", "zzzz-zzzz")), kRecusa);
  EXPECT_EQ(loja.erro("auth.recuperarVerificar", verificar("ana", "zzzz-zzzz")),
            "Conta bloqueada por 5 tentativas falhadas. Tente de novo às 10:30 ou peça ao administrador para a "
            "desbloquear.");
  // Even the right code is refused while the account is locked.
  EXPECT_EQ(loja.erro("auth.recuperarVerificar", verificar("ana", teste::codigo_agora(dp.segredo))),
            "Conta bloqueada por tentativas falhadas até às 10:30. Peça ao administrador para a desbloquear.");
  EXPECT_EQ(acessos().back(), "FALHA|" + std::to_string(ana) + "|ana|recuperação da senha: conta bloqueada");
}

TEST_F(Recuperacao, CodigoDeRecuperacaoGastoMesmoSemConcluir) {
  EXPECT_TRUE(loja.chamar("auth.recuperarVerificar", verificar("ana", dp.codigos[0]))["token"].is_string());
  // The code was spent when the token was issued, so it fails the second time although no password
  // was changed.
  EXPECT_EQ(loja.erro("auth.recuperarVerificar", verificar("ana", dp.codigos[0])), kRecusa);
  EXPECT_EQ(*loja.pool().obter().texto("SELECT detalhe FROM auditoria WHERE acao = 'DOIS_PASSOS'"),
            "Recuperação da senha com um código de recuperação (restam 7)");
}

TEST_F(Recuperacao, ContaDesactivadaDepoisDoCodigo) {
  const std::string t = token();
  // The account is checked again when finishing, not only when the code is accepted. That refusal
  // leaves the token intact, so it works once the account is active.
  loja.pool().obter().executar("UPDATE utilizadores SET ativo = 0 WHERE id = ?", {ana});
  EXPECT_EQ(loja.erro("auth.recuperarConcluir", concluir(t, "nova-senha-1")),
            "Esta conta está desactivada. Fale com o administrador.");
  loja.pool().obter().executar("UPDATE utilizadores SET ativo = 1 WHERE id = ?", {ana});
  EXPECT_EQ(loja.chamar("auth.recuperarConcluir", concluir(t, "nova-senha-1")), Json({{"ok", true}}));  // still valid
}

TEST_F(Recuperacao, RecusadaPelaInternet) {
  teste::Aparelho telefone{"token-telefone", true}, tablet{"token-tablet"};
  // The second and third cases carry useless values and still get the Internet message, so where
  // the call comes from is checked before its contents.
  const std::pair<const char*, Json> casos[] = {
      {"auth.recuperarVerificar", verificar("ana", teste::codigo_agora(dp.segredo))},
      {"auth.recuperarVerificar", verificar("x", "")},
      {"auth.recuperarConcluir", concluir("x", "y")},
  };
  for (const auto& [metodo, params] : casos) EXPECT_EQ(loja.erro_em(telefone, metodo, params), kInternet) << metodo;
  EXPECT_TRUE(acessos().empty());
  // Sends the same code that the phone tried above, which shows that the refused call didn't use
  // it up. The token it yields is refused from the Internet in turn, yet stays usable on the
  // tablet.
  const std::string t = loja.chamar_em(tablet, "auth.recuperarVerificar", casos[0].second)["token"];
  EXPECT_EQ(loja.erro_em(telefone, "auth.recuperarConcluir", concluir(t, "nova-senha-1")), kInternet);
  EXPECT_EQ(loja.chamar_em(tablet, "auth.recuperarConcluir", concluir(t, "nova-senha-1")), Json({{"ok", true}}));
}

// Racing requests with one code: one token only, for a TOTP code as for a
// recovery code.
TEST_F(Recuperacao, PedidosSimultaneosComOMesmoCodigo) {
  // Five of the six requests for each code fail. With the usual limit of five those failures would
  // lock the account, and the second code would then yield no token at all.
  loja.pool().obter().executar("UPDATE config SET valor = '0' WHERE chave = 'seguranca.tentativas'");
  for (const std::string& codigo : {teste::codigo_agora(dp.segredo), dp.codigos[5]}) {
    std::atomic<int> tokens = 0;
    std::vector<std::thread> fios;
    for (int i = 0; i < 6; ++i)
      fios.emplace_back([&] {
        // The losing threads are expected to throw, and an exception that left a thread function
        // would end the whole test program.
        try {
          rpc::executar_rpc(loja.estado(), "auth.recuperarVerificar", verificar("ana", codigo));
          ++tokens;
        } catch (const Erro&) {
        }
      });
    // The threads use `tokens` and `codigo` by reference, so they must all finish before the count
    // is read and both go out of scope.
    for (auto& f : fios) f.join();
    EXPECT_EQ(tokens, 1) << codigo;
  }
}

}  // namespace
}  // namespace mercalo
