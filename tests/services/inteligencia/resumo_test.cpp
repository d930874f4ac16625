// The daily summary's settings and its immediate send through the method
// table; the send against aiosmtpd.
#include <gtest/gtest.h>

#include "apoio/loja_de_teste.h"
#include "apoio/smtp_de_teste.h"
#include "db/config.h"
#include "services/inteligencia/resumo.h"

namespace mercalo {
namespace {

using teste::ServidorSmtpDeTeste;

class ResumoEmailTeste : public testing::Test {
 protected:
  // The methods check permissions, so each test starts as administrator; the permission test logs
  // in again with less.
  void SetUp() override { loja.entrar_como_admin(); }

  // Sets a copy address too, which the send test needs to show that the summary does not use it.
  void configurar_email(uint16_t porta) {
    loja.chamar("email.configGuardar", {{"servidor", "127.0.0.1"},
                                        {"porta", porta},
                                        {"seguranca", "NENHUMA"},
                                        {"remetente", "loja@exemplo.ao"},
                                        {"copia", "copia@exemplo.ao"}});
  }
  // Keeps "nothing stored" apart from an empty text, so a test can tell that a refused save wrote
  // nothing.
  std::optional<std::string> guardado() { return db::ler_config(loja.pool(), servicos::kChaveResumoEmail); }
  // Goes past the checks of inteligencia.resumoGuardar, so tests can store broken text or a chosen
  // `enviado`.
  void guardar_texto(const std::string& valor) {
    db::gravar_config(loja.pool(), servicos::kChaveResumoEmail, valor);
  }

  teste::LojaDeTeste loja;
};

// Reading works with nothing stored. `email_configurado` is not part of the stored settings: it
// follows the mail settings at the time of the call.
TEST_F(ResumoEmailTeste, BaseNovaDaOsValoresPorOmissao) {
  EXPECT_EQ(loja.chamar("inteligencia.resumoConfig"),
            (Json{{"ativo", false}, {"para", ""}, {"hora", 8}, {"enviado", nullptr}, {"email_configurado", false}}));
  // No server is started for this port; saving the mail settings is enough to change the answer.
  configurar_email(25);
  EXPECT_EQ(loja.chamar("inteligencia.resumoConfig")["email_configurado"], true);
}

// One unreadable member discards the whole object, not just itself: a wrong `hora` also loses the
// valid `ativo` and `para`, so the summary ends up switched off.
TEST_F(ResumoEmailTeste, ValoresGuardadosQueNaoSeLeemDaoOsValoresPorOmissao) {
  const Json omissao = {{"ativo", false}, {"para", ""}, {"hora", 8}, {"enviado", nullptr}, {"email_configurado", false}};
  // 4294967296 is one more than an unsigned 32-bit number holds, and 9.0 is refused although it is
  // whole, because it is not written as an integer.
  for (const std::string valor :
       {"não é JSON", "[1,2]", R"({"ativo":true,"para":"a@b.ao","hora":"9"})", R"({"ativo":true,"hora":-1})",
        R"({"ativo":true,"hora":4294967296})", R"({"ativo":"sim"})", R"({"ativo":true,"hora":9.0})",
        R"({"ativo":true,"enviado":5})"}) {
    guardar_texto(valor);
    EXPECT_EQ(loja.chamar("inteligencia.resumoConfig"), omissao) << valor;
  }
  // Missing members are different from bad ones: they take their defaults while the rest is kept,
  // and an unknown member is ignored.
  guardar_texto(R"({"hora":23,"enviado":"2025-03-06","outro":1})");
  EXPECT_EQ(loja.chamar("inteligencia.resumoConfig"),
            (Json{{"ativo", false}, {"para", ""}, {"hora", 23}, {"enviado", "2025-03-06"}, {"email_configurado", false}}));
}

// Switching the summary on needs a recipient and working mail settings; switched off, it needs
// neither, but an address that is given must still be valid.
TEST_F(ResumoEmailTeste, GuardarNormalizaLimitaAHoraEGuardaOEnviado) {
  EXPECT_EQ(loja.erro("inteligencia.resumoGuardar", {{"ativo", true}, {"para", ""}}),
            "Indique o email para onde vai o resumo.");
  EXPECT_EQ(loja.erro("inteligencia.resumoGuardar", {{"ativo", true}, {"para", "a@b.ao"}}),
            "O envio por email não está configurado (Configurações › Email).");
  EXPECT_EQ(loja.erro("inteligencia.resumoGuardar", {{"ativo", false}, {"para", "a@b.ao, mau"}}),
            "Endereço de email inválido: mau");
  EXPECT_EQ(loja.erro("inteligencia.resumoGuardar", {{"para", "a@b.ao"}}),
            "Parâmetros inválidos: missing field `ativo`");
  // None of the refused calls above stored anything.
  EXPECT_EQ(guardado(), std::nullopt);

  // Only `ativo` is required: `para` stays empty and `hora` takes its default of 8.
  EXPECT_EQ(loja.chamar("inteligencia.resumoGuardar", {{"ativo", false}})["para"], "");
  EXPECT_EQ(guardado(), R"({"ativo":false,"para":"","hora":8,"enviado":null})");

  configurar_email(25);
  // An hour other than the default and a past date, to show that saving keeps what the call does
  // not mention.
  guardar_texto(R"({"ativo":false,"para":"","hora":6,"enviado":"2025-03-06"})");
  // Semicolons and runs of spaces both separate addresses; they are stored joined by a comma and a
  // space.
  const Json r = loja.chamar("inteligencia.resumoGuardar", {{"ativo", true}, {"para", " a@b.ao;c@d.ao   e@f.ao "}});
  EXPECT_EQ(r, (Json{{"ativo", true},
                     {"para", "a@b.ao, c@d.ao, e@f.ao"},
                     {"hora", 6},
                     {"enviado", "2025-03-06"},
                     {"email_configurado", true}}));
  EXPECT_EQ(guardado(), R"({"ativo":true,"para":"a@b.ao, c@d.ao, e@f.ao","hora":6,"enviado":"2025-03-06"})");
  // An hour out of range is not refused but brought down to 23, the last valid one.
  loja.chamar("inteligencia.resumoGuardar", {{"ativo", true}, {"para", "a@b.ao"}, {"hora", 30}});
  EXPECT_EQ(guardado(), R"({"ativo":true,"para":"a@b.ao","hora":23,"enviado":"2025-03-06"})");
}

// Saving and reading the settings ask for different permissions, and the reply to a save is the
// settings as read.
TEST_F(ResumoEmailTeste, QuemSoConfiguraGuardaMasNaoLeARespostaDaConfiguracao) {
  loja.entrar_com({"sistema.configuracoes"});
  // The call fails only when its reply is built, after the save. A caller that gets this error
  // cannot take it that nothing changed, as the next check shows.
  EXPECT_EQ(loja.erro("inteligencia.resumoGuardar", {{"ativo", false}, {"para", "a@b.ao"}, {"hora", 7}}),
            "Sem permissão para esta operação.");
  EXPECT_EQ(guardado(), R"({"ativo":false,"para":"a@b.ao","hora":7,"enviado":null})");
  EXPECT_EQ(loja.erro("inteligencia.resumoConfig"), "Sem permissão para esta operação.");
  // The reports permission alone allows neither saving nor sending.
  loja.entrar_com({"relatorios.ver"});
  EXPECT_EQ(loja.erro("inteligencia.resumoGuardar", {{"ativo", false}}), "Sem permissão para esta operação.");
  EXPECT_EQ(loja.erro("inteligencia.resumoEnviar"), "Sem permissão para esta operação.");
}

// The checks come in order: a recipient, valid addresses, then the mail settings. Each step below
// mends the previous fault and meets the next.
TEST_F(ResumoEmailTeste, EnviarAgoraSoParaOsDestinatariosGuardados) {
  EXPECT_EQ(loja.erro("inteligencia.resumoEnviar"), "Indique primeiro o email para onde vai o resumo.");
  guardar_texto(R"({"ativo":false,"para":"a@b.ao, mau@","hora":8,"enviado":null})");
  EXPECT_EQ(loja.erro("inteligencia.resumoEnviar"), "Endereço de email inválido: mau@");
  guardar_texto(R"({"ativo":false,"para":"a@b.ao","hora":8,"enviado":null})");
  EXPECT_EQ(loja.erro("inteligencia.resumoEnviar"), "O envio por email não está configurado (Configurações › Email).");

  ServidorSmtpDeTeste servidor(ServidorSmtpDeTeste::Modo::Nenhuma, std::nullopt);
  configurar_email(servidor.porta());
  // Switched off on purpose: sending at once does not depend on `ativo`.
  const std::string antes = R"({"ativo":false,"para":"a@b.ao","hora":8,"enviado":"2025-03-01"})";
  guardar_texto(antes);
  EXPECT_EQ(loja.chamar("inteligencia.resumoEnviar"), (Json{{"mensagem", "Resumo enviado para a@b.ao."}, {"ok", true}}));
  // An immediate send leaves `enviado` alone, so it does not take the place of that day's
  // automatic summary.
  EXPECT_EQ(guardado(), antes);
  const auto recebidas = servidor.mensagens();
  // Must hold before the first message is read below.
  ASSERT_EQ(recebidas.size(), 1u);
  EXPECT_EQ(recebidas[0].para, std::vector<std::string>{"a@b.ao"});  // never the settings' copy
  const std::string& m = recebidas[0].conteudo;
  // The test clock's day is a Friday: the summary tells of Thursday.
  EXPECT_NE(m.find("Subject: Mercalo: resumo de ontem (quinta-feira), sem vendas\r\n"), std::string::npos) << m;
  // The message carries alternative bodies, the HTML one among them.
  EXPECT_NE(m.find("multipart/alternative"), std::string::npos);
  EXPECT_NE(m.find("Content-Type: text/html"), std::string::npos);
  // The copy address must not appear in the headers or bodies either, not just among the
  // recipients.
  EXPECT_EQ(m.find("copia@exemplo.ao"), std::string::npos);
}

}  // namespace
}  // namespace mercalo
