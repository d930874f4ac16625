// The e-mail settings and the test message, against aiosmtpd (implicit TLS,
// STARTTLS, none; PLAIN and LOGIN) and a scripted server for the replies a
// real one never gives.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "apoio/certificados.h"
#include "apoio/servidor_tcp.h"
#include "apoio/loja_de_teste.h"
#include "apoio/smtp_de_teste.h"
#include "core/base64.h"
#include "db/config.h"
#include "segredos/segredos.h"

namespace mercalo {
namespace {

using teste::ServidorSmtpDeTeste;
using teste::SmtpGuionado;
using Modo = ServidorSmtpDeTeste::Modo;

// Starts with the full stop that ends the server's reply, so the refused login below is expected
// as reply plus this constant, with nothing in between.
const std::string kConfirme =
    ". Confirme o utilizador e a senha (no Gmail e no Outlook use uma «senha de aplicação»).";

// The static local is built on the first call and then reused, so the certificates issued for the
// servers and the trust set by ConfiarEm come from the same authority. With two separate
// authorities, the handshakes would fail on trust before a test could reach what it checks.
teste::AutoridadeDeTeste& autoridade_email() {
  static teste::AutoridadeDeTeste a("Autoridade do correio de teste");
  return a;
}

// The body of a single-part message, decoded.
std::string corpo_decodificado(const std::string& conteudo) {
  // SMTP lines end in CR LF; with the CRs gone, the blank line that ends the head is simply
  // "\n\n".
  std::string sem_cr;
  for (char c : conteudo)
    if (c != '\r') sem_cr += c;
  // The first blank line separates head from body. The two fallback strings below are not bodies a
  // test expects, so a message without a body or with broken base64 shows up as a readable
  // mismatch.
  const size_t i = sem_cr.find("\n\n");
  if (i == std::string::npos) return "(sem corpo)";
  // The base64 text may be wrapped over several lines, so the line ends are dropped before it is
  // decoded as one run.
  std::string b64;
  for (char c : sem_cr.substr(i + 2))
    if (c != '\n') b64 += c;
  return base64_decodificar(b64).value_or("(base64 inválido)");
}

// GoogleTest builds a new fixture object for each test, so settings saved by one test are not
// carried to the next through loja. The admin login comes first because the e-mail methods refuse
// a session without the settings permission.
class EmailTeste : public testing::Test {
 protected:
  void SetUp() override { loja.entrar_como_admin(); }

  // Saves settings that point at a local test server. The defaults are the credentials the test
  // server accepts, so a test passes its own password only to make the login fail. The copy
  // address is always filled in, which lets the delivery test prove that the test message ignores
  // it.
  Json guardar(uint16_t porta, const std::string& seguranca, const std::string& senha = ServidorSmtpDeTeste::kSenha,
               const std::string& utilizador = ServidorSmtpDeTeste::kUtilizador) {
    return loja.chamar("email.configGuardar", {{"servidor", "127.0.0.1"},
                                               {"porta", porta},
                                               {"seguranca", seguranca},
                                               {"utilizador", utilizador},
                                               {"remetente", "loja@exemplo.ao"},
                                               {"nome", "Loja do Bairro"},
                                               {"copia", "copia@exemplo.ao"},
                                               {"senha", senha}});
  }
  // For expected failures only: it returns the error sentence. Tests of a successful send call
  // email.testar through loja.chamar instead.
  std::string testar() { return loja.erro("email.testar", {{"para", "a@b.ao"}}); }

  teste::LojaDeTeste loja;
};

TEST_F(EmailTeste, MensagemDeTesteEntregueEmCadaSegurancaEMecanismo) {
  // Has to stay in scope while the messages are sent, since the TLS cases rely on the test
  // authority being trusted.
  teste::ConfiarEm confianca(autoridade_email());
  const auto certificado = autoridade_email().emitir({"127.0.0.1"});
  struct Caso {
    Modo modo;
    std::string seguranca;
    // True makes the server offer LOGIN only, so the client must use it; with false the expected
    // choice is PLAIN.
    bool so_login;
  };
  const Caso casos[] = {{Modo::Ssl, "SSL", false},         {Modo::Ssl, "SSL", true},
                        {Modo::Starttls, "STARTTLS", false}, {Modo::Starttls, "STARTTLS", true},
                        {Modo::Nenhuma, "NENHUMA", false},   {Modo::Nenhuma, "NENHUMA", true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.seguranca + (c.so_login ? " LOGIN" : " PLAIN"));
    // A new server per case starts with empty records, so exactly one login and one message can be
    // expected. Its port is new as well, which is why the settings are saved again before sending.
    ServidorSmtpDeTeste servidor(c.modo, certificado, c.so_login);
    guardar(servidor.porta(), c.seguranca);
    EXPECT_EQ(loja.chamar("email.testar", {{"para", "a@b.ao"}}), Json({{"resposta", "Mensagem aceite para entrega"}}));
    EXPECT_EQ(servidor.autenticacoes(), std::vector<std::string>{c.so_login ? "LOGIN" : "PLAIN"});
    const auto recebidas = servidor.mensagens();
    // Stops the test here when the count is wrong, because the next line reads element 0.
    ASSERT_EQ(recebidas.size(), 1u);
    const auto& m = recebidas[0];
    EXPECT_EQ(m.de, "loja@exemplo.ao");
    EXPECT_EQ(m.para, std::vector<std::string>{"a@b.ao"});  // the configured copy is not used
    EXPECT_NE(m.conteudo.find("Subject: Teste de email do Mercalo\r\n"), std::string::npos) << m.conteudo;
    EXPECT_NE(m.conteudo.find("X-Mailer: Mercalo\r\n"), std::string::npos);
    EXPECT_NE(m.conteudo.find("From: Loja do Bairro <loja@exemplo.ao>\r\n"), std::string::npos);
    // Searching for both headers as one string also fixes their order and that nothing stands
    // between them.
    EXPECT_NE(m.conteudo.find("Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n"),
              std::string::npos);
    EXPECT_EQ(m.conteudo.find("multipart"), std::string::npos);
    EXPECT_EQ(m.conteudo.find("Cc:"), std::string::npos);
    EXPECT_EQ(m.conteudo.find("Bcc:"), std::string::npos);
    // Searches the whole raw message, so the copy address would be found under whatever header it
    // appeared.
    EXPECT_EQ(m.conteudo.find("copia@exemplo.ao"), std::string::npos);
    EXPECT_EQ(corpo_decodificado(m.conteudo), "O envio de documentos por email de Loja do Bairro está a funcionar.");
  }
}

TEST_F(EmailTeste, SemNomeUsaODaEmpresaESemUtilizadorNaoAutentica) {
  ServidorSmtpDeTeste servidor(Modo::Nenhuma, std::nullopt);
  // Row 1 may already exist, hence the upsert. The two names differ so that the body shows which
  // one is used: 'Loja Azul', the commercial designation, wins over 'Comercial Lda'.
  loja.pool().obter().executar(
      "INSERT INTO empresa (id, nome, designacao_comercial, nif) VALUES (1, 'Comercial Lda', 'Loja Azul', '5000') "
      "ON CONFLICT(id) DO UPDATE SET nome = excluded.nome, designacao_comercial = excluded.designacao_comercial");
  // Does not go through guardar, because name, user and password must be absent here: the name
  // then comes from the company row and no login is attempted.
  loja.chamar("email.configGuardar", {{"servidor", "127.0.0.1"},
                                      {"porta", servidor.porta()},
                                      {"seguranca", "NENHUMA"},
                                      {"remetente", "loja@exemplo.ao"}});
  // The semicolon separates recipients and the space after it is dropped, giving two envelope
  // addresses in a single message.
  loja.chamar("email.testar", {{"para", "a@b.ao; c@d.ao"}});
  EXPECT_TRUE(servidor.autenticacoes().empty());
  const auto recebidas = servidor.mensagens();
  ASSERT_EQ(recebidas.size(), 1u);
  EXPECT_EQ(recebidas[0].para, (std::vector<std::string>{"a@b.ao", "c@d.ao"}));
  EXPECT_EQ(corpo_decodificado(recebidas[0].conteudo), "O envio de documentos por email de Loja Azul está a funcionar.");
}

TEST_F(EmailTeste, FalhasDoEnvio) {
  // Nothing has been saved yet. The next line gives an empty recipient and gets the same answer,
  // so the settings are checked before the address.
  EXPECT_EQ(testar(), "O envio por email não está configurado (Configurações › Email).");
  EXPECT_EQ(loja.erro("email.testar", {{"para", ""}}), "O envio por email não está configurado (Configurações › Email).");

  const std::string ola = "220 pronto\r\n";
  struct Caso {
    // The replies in the order they are sent, beginning with the greeting. In the 550 case, 220
    // greets, 250 answers EHLO, 235 the login, 250 the sender and 550 the recipient, so the error
    // names the recipient.
    std::vector<std::string> respostas;
    std::string seguranca;
    std::string mensagem;
  };
  // The first case has no STARTTLS in the EHLO answer, and sending stops instead of going on in
  // clear. The 502 case keeps a spare "250 ok" that a fallback to HELO would receive. An empty
  // reply is reported as a closed connection, and "25" as an invalid reply because it lacks a
  // three-digit code.
  const Caso casos[] = {
      {{ola, "250-srv\r\n250 AUTH PLAIN\r\n"}, "STARTTLS",
       "O servidor de email não aceita STARTTLS: escolha SSL/TLS (porta 465)."},
      {{ola, "250 srv\r\n", "235 ok\r\n", "250 ok\r\n", "550 no such user\r\n"}, "NENHUMA",
       "Destinatário a@b.ao: o servidor de email respondeu 550 no such user"},
      {{ola, "502 Comando desconhecido\r\n", "250 ok\r\n"}, "NENHUMA",
       "Apresentação (EHLO): o servidor de email respondeu 502 Comando desconhecido"},
      {{"554 Sem serviço aqui\r\n"}, "NENHUMA", "O servidor de email recusou a ligação: 554 Sem serviço aqui"},
      {{""}, "NENHUMA", "O servidor de email 127.0.0.1 fechou a ligação."},
      {{"25\r\n"}, "NENHUMA", "Resposta inválida do servidor de email: 25"},
  };
  for (const auto& c : casos) {
    SmtpGuionado servidor(c.respostas);
    guardar(servidor.porta(), c.seguranca);
    EXPECT_EQ(testar(), c.mensagem);
    for (const auto& linha : servidor.recebidas()) {
      // The refused EHLO must not be followed by HELO, and no script gets as far as DATA, since
      // each one fails at or before the recipient.
      EXPECT_FALSE(linha.starts_with("HELO")) << c.mensagem;
      EXPECT_NE(linha, "DATA") << c.mensagem;
    }
  }

  // Nothing listens on this port, so the connection itself is refused; the expected sentence
  // includes the port number.
  const uint16_t p = teste::porta_fechada_local();
  guardar(p, "NENHUMA");
  EXPECT_EQ(testar(), "Sem ligação ao servidor de email 127.0.0.1:" + std::to_string(p) + ": ligação recusada (o computador respondeu, mas nada escuta nessa porta)");

  guardar(teste::porta_fechada_local(), "NENHUMA");
  EXPECT_EQ(loja.erro("email.testar", {{"para", ""}}), "Indique o endereço de email do destinatário.");
  EXPECT_EQ(loja.erro("email.testar", {{"para", "a@b.ao, x"}}), "Endereço de email inválido: x");
}

TEST_F(EmailTeste, FalhasComServidorVerdadeiro) {
  teste::ConfiarEm confianca(autoridade_email());
  {
    // The certificate is valid for the address, so the connection gets as far as the login and
    // only the password is wrong.
    ServidorSmtpDeTeste servidor(Modo::Ssl, autoridade_email().emitir({"127.0.0.1"}));
    guardar(servidor.porta(), "SSL", "senha-errada");
    EXPECT_EQ(testar(), "Autenticação: o servidor de email respondeu 535 5.7.8 Authentication credentials invalid" +
                            kConfirme);
    EXPECT_TRUE(servidor.mensagens().empty());
  }
  {
    // The authority is trusted and only the name differs, so this isolates the name check. The
    // server is configured by IP, hence the IP wording of the mismatch.
    ServidorSmtpDeTeste servidor(Modo::Ssl, autoridade_email().emitir({"correio.outro.ao"}));
    guardar(servidor.porta(), "SSL");
    EXPECT_EQ(testar(), "Ligação segura ao servidor de email 127.0.0.1 falhou: IP address mismatch");
  }
  {
    // Same certificate fault after the upgrade from plain text: STARTTLS checks the name just as
    // SSL does.
    ServidorSmtpDeTeste servidor(Modo::Starttls, autoridade_email().emitir({"correio.outro.ao"}));
    guardar(servidor.porta(), "STARTTLS");
    EXPECT_EQ(testar(), "Ligação segura ao servidor de email 127.0.0.1 falhou: IP address mismatch");
  }
  {
    // A plain server where the client expects TLS from the first byte. Only the start of the
    // sentence is compared, as its end is the detail of the failed handshake.
    ServidorSmtpDeTeste servidor(Modo::Nenhuma, std::nullopt);
    guardar(servidor.porta(), "SSL");
    const std::string e = testar();
    EXPECT_TRUE(e.starts_with("Ligação segura ao servidor de email 127.0.0.1 falhou: ")) << e;
  }
}

TEST_F(EmailTeste, DefinicoesPorOmissaoESenhaGuardadaCifrada) {
  // With nothing saved, the answer is a full set of defaults: port 465 goes with SSL, and
  // tem_senha tells whether a password exists without giving it.
  EXPECT_EQ(loja.chamar("email.config"), Json({{"servidor", ""},
                                               {"porta", 465},
                                               {"seguranca", "SSL"},
                                               {"utilizador", ""},
                                               {"remetente", ""},
                                               {"nome", ""},
                                               {"copia", ""},
                                               {"tem_senha", false}}));
  // Leaves out seguranca and uses port 587: the result still says SSL, so the port does not choose
  // the security. Server and sender lose their outer spaces, while the password keeps them.
  Json r = loja.chamar("email.configGuardar", {{"servidor", " smtp.exemplo.ao "},
                                               {"porta", 587},
                                               {"remetente", "  loja@exemplo.ao "},
                                               {"senha", "  segredo-da-loja "}});
  EXPECT_EQ(r, Json({{"servidor", "smtp.exemplo.ao"},
                     {"porta", 587},
                     {"seguranca", "SSL"},
                     {"utilizador", ""},
                     {"remetente", "loja@exemplo.ao"},
                     {"nome", ""},
                     {"copia", ""},
                     {"tem_senha", true}}));
  const auto guardada = db::ler_config(loja.pool(), "email.senha");
  ASSERT_TRUE(guardada);
  // The raw value carries this prefix instead of the typed text; ler_segredo reads the same key
  // and returns the password as typed.
  EXPECT_TRUE(guardada->starts_with("mcs1:"));
  EXPECT_EQ(segredos::ler_segredo(loja.pool(), "email.senha"), "  segredo-da-loja ");  // not trimmed
  EXPECT_EQ(db::ler_config(loja.pool(), "email")->find("segredo"), std::string::npos);

  // An empty or absent password keeps the stored one.
  for (const Json& senha : {Json(""), Json(nullptr)}) {
    r = loja.chamar("email.configGuardar",
                    {{"servidor", "smtp.exemplo.ao"}, {"porta", 465}, {"remetente", "loja@exemplo.ao"}, {"senha", senha}});
    EXPECT_TRUE(r["tem_senha"].get<bool>());
    EXPECT_EQ(segredos::ler_segredo(loja.pool(), "email.senha"), "  segredo-da-loja ");
  }
  // The password shows nowhere: not in the answers, not in the audit trail.
  const Json auditoria = loja.pool().obter().linhas("SELECT * FROM auditoria");
  EXPECT_EQ(json_compacto(auditoria).find("segredo-da-loja"), std::string::npos);
  EXPECT_EQ(json_compacto(loja.chamar("email.config")).find("segredo"), std::string::npos);
}

TEST_F(EmailTeste, DefinicoesRecusadasNaoMudamNada) {
  loja.chamar("email.configGuardar", {{"servidor", "smtp.exemplo.ao"}, {"remetente", "loja@exemplo.ao"}});
  // Snapshot to compare with after each refusal.
  const Json antes = loja.chamar("email.config");
  // Differs from the saved state in port, sender and password, so a refused call that still wrote
  // part of its input would change the answer of email.config, tem_senha included.
  const Json base = {{"servidor", "smtp.exemplo.ao"}, {"porta", 587}, {"remetente", "b@exemplo.ao"}, {"senha", "nova"}};
  // Works on a copy of base, so each case has exactly one field replaced.
  auto com = [&](const char* chave, Json valor) {
    Json p = base;
    p[chave] = std::move(valor);
    return p;
  };
  // Port 0 fits in 16 bits and is refused by a rule of its own, while 70000 is over 65535 and
  // already fails when the parameters are read. A server name of blanks or with a space inside
  // gets the same sentence.
  const std::pair<Json, std::string> casos[] = {
      {com("porta", 0), "Indique a porta do servidor de email (465 para SSL/TLS, 587 para STARTTLS)."},
      {com("porta", 70000), "Parâmetros inválidos: invalid value: integer `70000`, expected u16"},
      {com("seguranca", "TLS"),
       "Parâmetros inválidos: unknown variant `TLS`, expected one of `SSL`, `STARTTLS`, `NENHUMA`"},
      {com("servidor", " "), "Indique o servidor de email (SMTP), ex.: smtp.gmail.com."},
      {com("servidor", "smtp exemplo.ao"), "Indique o servidor de email (SMTP), ex.: smtp.gmail.com."},
      {com("remetente", "b@exemplo"), "Indique o email do remetente."},
      {com("copia", "c@d.ao; x"), "Endereço de email inválido: x"},
  };
  for (const auto& [params, mensagem] : casos) {
    EXPECT_EQ(loja.erro("email.configGuardar", params), mensagem) << params.dump();
    EXPECT_EQ(loja.chamar("email.config"), antes) << params.dump();
  }
}

TEST_F(EmailTeste, ValorGuardadoIlegivelLeComoOmissao) {
  // Written straight to the store, since email.configGuardar would not produce broken JSON.
  // Reading must fall back to the defaults, and saving must still replace the broken value.
  db::gravar_config(loja.pool(), "email", "{não é json");
  EXPECT_EQ(loja.chamar("email.config")["porta"], 465);
  loja.chamar("email.configGuardar", {{"servidor", "smtp.exemplo.ao"}, {"remetente", "loja@exemplo.ao"}});
  EXPECT_EQ(loja.chamar("email.config")["servidor"], "smtp.exemplo.ao");
}

TEST_F(EmailTeste, ExigemAPermissaoDeConfiguracoes) {
  loja.entrar_com({"clientes"});
  // No settings exist, so email.testar would otherwise complain about that; the permission answer
  // shows that this check comes first.
  for (const char* metodo : {"email.config", "email.configGuardar", "email.testar"})
    EXPECT_EQ(loja.erro(metodo, {{"para", "a@b.ao"}, {"servidor", "s"}}), "Sem permissão para esta operação.") << metodo;
}

}  // namespace
}  // namespace mercalo
