/*
 * Exercises how signed-in users read and change their own name, contacts and photo. The fixture
 * creates one user with a photo and signs in; the tests then save through the calls and read the
 * row and the newest access log entry straight from the database, so that what is stored is
 * checked apart from what is answered. Refusals are checked for their order and limits, and
 * accepted saves for trimming, clearing and logging. The last test follows a new name into the
 * session that made the change, while another session of the same user keeps the old one.
 */
#include <gtest/gtest.h>

#include "apoio/loja_de_teste.h"
#include "apoio/erro_de_teste.h"

namespace mercalo {
namespace {

const std::string kNome = "Escreva o seu nome (até 80 caracteres).";
const std::string kEmail = "O email não parece certo.";
const std::string kFoto = "A fotografia deve ser JPEG, PNG ou WebP e pequena (até 300 KB).";

class PerfilProprio : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  int64_t ana = 0;
  void SetUp() override {
    ana = loja.criar_utilizador(teste::NovoUtilizador("ana").com_nome("Ana Lima"));
    // A photo is planted so that a save which doesn't mention `foto` can be seen to keep it.
    loja.pool().obter().executar("UPDATE utilizadores SET foto = 'data:image/png;base64,AA' WHERE id = ?", {ana});
    loja.entrar("ana", "senha-certa");
  }
  Json cartao() {
    return *loja.pool().obter().linha("SELECT nome, email, telefone, foto FROM utilizadores WHERE id = ?", {ana});
  }
  std::string ultimo_acesso() {
    return *loja.pool().obter().texto("SELECT evento || '|' || detalhe FROM acessos ORDER BY id DESC LIMIT 1");
  }
};

using teste::repetir;

TEST_F(PerfilProprio, Recusas) {
  const std::string jpeg = "data:image/jpeg;base64,";
  // Cases with two faults fix the order of the checks: name, email, telephone, photo. The others
  // sit just past a limit: 81 characters of name, 121 of email (119 + 2), 31 of telephone, 400,001
  // of photo. The photo's type prefix is compared with its case, so capitals are refused.
  struct Caso {
    Json params;
    std::string erro;
  } casos[] = {
      {{{"nome", "  "}, {"email", "sem-arroba"}}, kNome},
      {{{"nome", repetir("á", 81)}}, kNome},
      {{{"nome", "Ana"}, {"email", "ana @x.ao"}, {"telefone", repetir("9", 31)}}, kEmail},
      {{{"nome", "Ana"}, {"email", "ana.x.ao"}}, kEmail},
      {{{"nome", "Ana"}, {"email", repetir("a", 119) + "@b"}}, kEmail},
      {{{"nome", "Ana"}, {"telefone", repetir("9", 31)}, {"foto", "x"}}, "O telefone é demasiado comprido."},
      {{{"nome", "Ana"}, {"foto", "data:image/gif;base64,AA"}}, kFoto},
      {{{"nome", "Ana"}, {"foto", "DATA:IMAGE/PNG;BASE64,AA"}}, kFoto},
      {{{"nome", "Ana"}, {"foto", jpeg + std::string(400'001 - jpeg.size(), 'A')}}, kFoto},
  };
  for (const auto& c : casos)
    EXPECT_EQ(loja.erro("auth.guardarPerfil", c.params), c.erro) << c.params.dump().substr(0, 80);
  EXPECT_EQ(cartao()["nome"], "Ana Lima");
  // After signing out, the same kind of call fails for lack of a session, before there is any
  // profile to show.
  loja.sair();
  EXPECT_EQ(loja.erro("auth.perfil"), "Sessão inválida. Inicie sessão novamente.");
}

TEST_F(PerfilProprio, GuardarELer) {
  const std::string jpeg = "data:image/jpeg;base64,";
  // The limit of 400,000 counts the whole text, prefix included: 23 characters of prefix leave
  // 399,977 of base64, which is about 300 KB of image.
  const std::string grande = jpeg + std::string(400'000 - jpeg.size(), 'A');
  // The cases run in order on the same row, so each expectation builds on the one before. Leaving
  // out email or telephone clears it to NULL, while leaving out `foto` keeps the photo and an
  // empty `foto` removes it. The 80 "á" take 160 bytes, so the limits count characters. The log
  // quotes old and new name only if the trimmed name differs; " Ana Lima " doesn't.
  struct Caso {
    Json params;
    Json cartao;
    std::string acesso;
  } casos[] = {
      {{{"nome", " Ana Lima "}, {"email", " ana\t@x "}, {"telefone", " +244 923 "}},
       {{"nome", "Ana Lima"}, {"email", "ana\t@x"}, {"telefone", "+244 923"}, {"foto", "data:image/png;base64,AA"}},
       "PERFIL|contactos ou fotografia"},
      {{{"nome", repetir("á", 80)}, {"email", "@"}, {"telefone", repetir("ç", 30)}, {"foto", grande}},
       {{"nome", repetir("á", 80)}, {"email", "@"}, {"telefone", repetir("ç", 30)}, {"foto", grande}},
       "PERFIL|nome: «Ana Lima» → «" + repetir("á", 80) + "»"},
      {{{"nome", "Ana"}, {"email", ""}, {"foto", ""}},
       {{"nome", "Ana"}, {"email", nullptr}, {"telefone", nullptr}, {"foto", nullptr}},
       "PERFIL|nome: «" + repetir("á", 80) + "» → «Ana»"},
      {{{"nome", "Ana"}, {"foto", "data:image/webp;base64,"}},
       {{"nome", "Ana"}, {"email", nullptr}, {"telefone", nullptr}, {"foto", "data:image/webp;base64,"}},
       "PERFIL|contactos ou fotografia"},
  };
  for (const auto& c : casos) {
    Json s = loja.chamar("auth.guardarPerfil", c.params);
    EXPECT_EQ(s["nome"], c.cartao["nome"]);
    EXPECT_EQ(cartao(), c.cartao);
    EXPECT_EQ(ultimo_acesso(), c.acesso);
  }
  EXPECT_EQ(loja.chamar("auth.sessao")["nome"], "Ana");
  EXPECT_EQ(loja.chamar("auth.perfil"), Json({{"nome", "Ana"},
                                              {"login", "ana"},
                                              {"email", nullptr},
                                              {"telefone", nullptr},
                                              {"foto", "data:image/webp;base64,"},
                                              {"perfil", "Caixa (POS)"}}));
}

TEST_F(PerfilProprio, NomeNovoChegaASessaoDoAparelho) {
  // The same user is signed in twice, on the tablet and in the window, to tell apart what belongs
  // to the session and what belongs to the account.
  teste::Aparelho tablet{"token-tablet"};
  loja.chamar_em(tablet, "auth.login", {{"login", "ana"}, {"senha", "senha-certa"}});
  EXPECT_EQ(loja.chamar_em(tablet, "auth.guardarPerfil", {{"nome", "Ana L."}})["nome"], "Ana L.");
  EXPECT_EQ(loja.chamar_em(tablet, "auth.sessao")["nome"], "Ana L.");
  EXPECT_EQ(loja.chamar("auth.sessao")["nome"], "Ana Lima");  // the window's session is another one
  loja.entrar_com({"clientes"}, ana);
  EXPECT_EQ(loja.chamar("auth.perfil")["perfil"], "ADMIN");  // a session without the profile's name
}

}  // namespace
}  // namespace mercalo
