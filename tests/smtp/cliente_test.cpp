/*
 * Exercises the SMTP client from its smallest pieces up to whole sessions. Reply parsing runs over
 * a socket pair, while server capabilities and message escaping are checked as plain text
 * functions. The sessions talk to a scripted server that hands out its replies in order, so each
 * script must follow the client's steps: greeting, EHLO, optional AUTH, MAIL FROM, one RCPT TO per
 * recipient, DATA and the message. The remaining cases cover checks made before connecting, read
 * timeouts and errors carried out of blocking work.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "apoio/erro_de_teste.h"
#include "apoio/smtp_de_teste.h"
#include "core/base64.h"
#include "smtp/cliente.h"

namespace mercalo {
namespace {

using teste::erro_de;
using teste::SmtpGuionado;

// The reply a server would send with these bytes, then the end of its stream.
smtp::RespostaSmtp resposta_de(const std::string& bytes) {
  // The bytes are written and the other end closed before reading starts. This needs no second
  // thread as long as they fit the socket's buffer, and the reader meets the end of the stream
  // right after them.
  int par[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, par) != 0) throw std::runtime_error("socketpair");
  Ligacao lig(par[0]);
  if (!bytes.empty() && ::write(par[1], bytes.data(), bytes.size()) != ssize_t(bytes.size()))
    throw std::runtime_error("write");
  ::close(par[1]);
  smtp::LigacaoSmtp l(lig, "smtp.exemplo.ao");
  return smtp::ler_resposta_smtp(l);
}

TEST(ClienteSmtp, RespostasLidas) {
  struct Caso {
    std::string bytes;
    uint16_t codigo;
    std::string texto;
  };
  // A reply runs until a line without '-' after the code. The texts are joined with '\n' and
  // trimmed at the end, and the code is that of the last line: 250-a followed by 251 b gives 251.
  // The fourth character is skipped whole, even when it takes two bytes.
  const Caso casos[] = {
      {"250-first\r\n250-STARTTLS\r\n250 AUTH LOGIN PLAIN\r\n", 250, "first\nSTARTTLS\nAUTH LOGIN PLAIN"},
      {"250\r\n", 250, ""},
      {"250 \r\n", 250, ""},
      {"220 smtp.exemplo.ao pronto  \r\n", 220, "smtp.exemplo.ao pronto"},
      {"250-a\r\n251 b", 251, "a\nb"},  // the last line may end with the stream
      {"235é ok\r\n", 235, " ok"},      // a fourth character of two bytes
  };
  for (const auto& c : casos) {
    auto r = resposta_de(c.bytes);
    EXPECT_EQ(r.codigo, c.codigo) << c.bytes;
    EXPECT_EQ(r.texto, c.texto) << c.bytes;
  }
  // A stream that ends after a continuation line counts as closed, not as a finished reply. A line
  // that does not begin with three digits is quoted in the error, and bytes that are not UTF-8
  // have a message of their own.
  const std::pair<std::string, std::string> falhas[] = {
      {"", "O servidor de email smtp.exemplo.ao fechou a ligação."},
      {"250-a\r\n", "O servidor de email smtp.exemplo.ao fechou a ligação."},
      {"25\r\n", "Resposta inválida do servidor de email: 25"},
      {"2x0 ok\r\n", "Resposta inválida do servidor de email: 2x0 ok"},
      {"250 \xff\r\n", "O servidor de email smtp.exemplo.ao não respondeu: a resposta não é texto UTF-8"},
  };
  for (const auto& [bytes, mensagem] : falhas) EXPECT_EQ(erro_de([&] { resposta_de(bytes); }), mensagem) << bytes;
}

TEST(ClienteSmtp, CapacidadesDoServidor) {
  struct Caso {
    std::string capacidades;
    bool starttls, plain;
  };
  // STARTTLS must be alone on its line, in any case and with spaces around it. PLAIN is the
  // default: it is refused only when the first AUTH line lists other methods without it. With
  // AUTH=LOGIN first, the later AUTH LOGIN is not looked at, so PLAIN stands.
  const Caso casos[] = {
      {"first\nSTARTTLS\nAUTH LOGIN PLAIN", true, true},
      {"x\n  starttls ", true, true},
      {"STARTTLS X\nAUTH LOGIN", false, false},
      {"AUTH=LOGIN\nAUTH LOGIN", false, true},  // the first AUTH line is one word
      {"auth login cram-md5", false, false},
      {"SIZE 100", false, true},
      {"", false, true},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(smtp::oferece_starttls(c.capacidades), c.starttls) << c.capacidades;
    EXPECT_EQ(smtp::autenticacao_plain(c.capacidades), c.plain) << c.capacidades;
  }
}

TEST(ClienteSmtp, DadosTransparentes) {
  // A dot at the start of a line is doubled, as SMTP would take a lone one for the end of the
  // message. Line breaks at the end are dropped before the closing "\r\n." is added, and the
  // result stops at that dot, without the final CRLF.
  const std::pair<std::string, std::string> casos[] = {
      {".\r\n", "..\r\n."},
      {"a\r\n.b\r\n..\r\nc", "a\r\n..b\r\n...\r\nc\r\n."},
      {"a\r\n\r\n\r\n", "a\r\n."},
      {"", "\r\n."},
  };
  for (const auto& [texto, esperado] : casos) EXPECT_EQ(smtp::dados_transparentes(texto), esperado) << texto;
}

smtp::ParametrosSmtp parametros_para(uint16_t porta, std::string utilizador = "") {
  smtp::ParametrosSmtp p;
  p.servidor = "127.0.0.1";
  p.porta = porta;
  p.seguranca = smtp::SegurancaEmail::Nenhuma;
  p.remetente = "loja@exemplo.ao";
  p.nome = "Loja";
  // An empty user means no authentication, even though the password is set.
  p.utilizador = std::move(utilizador);
  p.senha = "s";
  return p;
}

smtp::MensagemEmail mensagem_para(std::vector<std::string> para, std::vector<std::string> copia = {}) {
  smtp::MensagemEmail m;
  m.para = std::move(para);
  m.copia = std::move(copia);
  m.assunto = "Assunto";
  // The text starts with a dot on a line of its own, which would need doubling if it were sent as
  // it is.
  m.texto = ".\r\nfim";
  return m;
}

TEST(ClienteSmtp, DialogoCompletoSemAutenticacao) {
  // One reply for each step: greeting, EHLO, MAIL FROM, two RCPT TO, DATA and the message. The 251
  // shows that a recipient the server forwards is accepted, and the text of the last reply is what
  // the session returns.
  SmtpGuionado servidor({"220 ok\r\n", "250-srv\r\n250 AUTH PLAIN\r\n", "250 ok\r\n", "251 vai\r\n", "250 ok\r\n",
                         "354 dados\r\n", "250 2.0.0 Aceite: fila 7\r\n"});
  const std::string r =
      smtp::sessao_smtp(parametros_para(servidor.porta()), mensagem_para({"a@b.ao"}, {"c@d.ao"}));
  EXPECT_EQ(r, "2.0.0 Aceite: fila 7");
  auto linhas = servidor.recebidas();
  // The sizes are asserted before indexing, because reading past the end of the vector would be
  // undefined.
  ASSERT_GE(linhas.size(), 5u);
  EXPECT_EQ(linhas[0], "EHLO mercalo.local");
  EXPECT_EQ(linhas[1], "MAIL FROM:<loja@exemplo.ao>");  // an empty user skips AUTH
  EXPECT_EQ(linhas[2], "RCPT TO:<a@b.ao>");
  EXPECT_EQ(linhas[3], "RCPT TO:<c@d.ao>");
  EXPECT_EQ(linhas[4], "DATA");
  ASSERT_GE(linhas.size(), 6u);
  // The message arrives as one entry. Base64 hides the leading dot, so the body needs no doubling.
  // The copied address got its own RCPT TO but appears nowhere in the headers.
  EXPECT_NE(linhas[5].find("\r\n" + base64_codificar(".\r\nfim") + "\r\n."), std::string::npos);
  EXPECT_EQ(linhas[5].find("c@d.ao"), std::string::npos);
}

TEST(ClienteSmtp, RecusasDoDialogo) {
  const std::string ola = "220 ok\r\n", ehlo = "250-srv\r\n250 AUTH LOGIN\r\n";
  struct Caso {
    std::vector<std::string> respostas;
    std::string utilizador;
    std::string mensagem;
    std::vector<std::string> recebidas;  // the lines that must have arrived, in order
  };
  const std::string confirme =
      ". Confirme o utilizador e a senha (no Gmail e no Outlook use uma «senha de aplicação»).";
  // 252 is refused for a recipient although it is a 2xx code. The advice about user and password
  // is added once credentials have been sent: a 504 to the bare AUTH LOGIN has none, while a 535
  // after the user name does. AUTH PLAIN carries both in its first line, so a bad reply there has
  // it too. PLAIN is used when the server lists no AUTH.
  const Caso casos[] = {
      {{ola, ehlo, "250 ok\r\n", "252 talvez\r\n"}, "", "Destinatário a@b.ao: o servidor de email respondeu 252 talvez",
       {"EHLO mercalo.local", "MAIL FROM:<loja@exemplo.ao>", "RCPT TO:<a@b.ao>"}},
      {{ola, ehlo, "530 autentique-se\r\n"}, "", "Remetente: o servidor de email respondeu 530 autentique-se", {}},
      {{ola, ehlo, "504 não\r\n"}, "u", "Autenticação: o servidor de email respondeu 504 não",
       {"EHLO mercalo.local", "AUTH LOGIN"}},
      {{ola, ehlo, "334 VXNlcm5hbWU6\r\n", "535 mau\r\n"}, "u",
       "Autenticação: o servidor de email respondeu 535 mau" + confirme,
       {"EHLO mercalo.local", "AUTH LOGIN", base64_codificar("u")}},
      {{ola, ehlo, "334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n", ""}, "u",
       "O servidor de email 127.0.0.1 fechou a ligação." + confirme,
       {"EHLO mercalo.local", "AUTH LOGIN", base64_codificar("u"), base64_codificar("s")}},
      {{ola, "250 srv\r\n", "xx\r\n"}, "u", "Resposta inválida do servidor de email: xx" + confirme,
       {"EHLO mercalo.local", "AUTH PLAIN " + base64_codificar(std::string("\0u\0s", 4))}},
      {{ola, ehlo, "250 ok\r\n", "250 ok\r\n", "554 recusado\r\n"}, "",
       "Envio da mensagem: o servidor de email respondeu 554 recusado", {}},
  };
  for (const auto& c : casos) {
    SmtpGuionado servidor(c.respostas);
    EXPECT_EQ(erro_de([&] { smtp::sessao_smtp(parametros_para(servidor.porta(), c.utilizador), mensagem_para({"a@b.ao"})); }),
              c.mensagem);
    auto linhas = servidor.recebidas();
    // Only the expected prefix is compared, so whatever the client sends afterwards does not
    // matter, while a missing line still fails. An empty list checks the error message alone.
    linhas.resize(std::min(linhas.size(), c.recebidas.size()));
    EXPECT_EQ(linhas, c.recebidas) << c.mensagem;
  }
}

TEST(ClienteSmtp, FalhasAntesDoDialogo) {
  // Both checks come before the connection is attempted, otherwise the error would be about port
  // 1. A copied address does not replace the main recipient.
  auto p = parametros_para(1);
  EXPECT_EQ(erro_de([&] { smtp::sessao_smtp(p, mensagem_para({}, {"c@d.ao"})); }),
            "Indique o endereço de email do destinatário.");
  p.remetente = "loja";
  EXPECT_EQ(erro_de([&] { smtp::sessao_smtp(p, mensagem_para({"a@b.ao"})); }),
            "Configure o email do remetente (Configurações › Email).");
}

TEST(ClienteSmtp, LeituraSemRespostaEsgotaOTempo) {
  // The third reply answers MAIL FROM, so the client is left waiting on RCPT TO until the 300 ms
  // read limit.
  SmtpGuionado servidor({"220 ok\r\n", "250 srv\r\n", "250 ok\r\n"});  // then silence
  smtp::TemposSmtp tempos;
  tempos.leitura = std::chrono::milliseconds(300);
  EXPECT_EQ(erro_de([&] { smtp::sessao_smtp(parametros_para(servidor.porta()), mensagem_para({"a@b.ao"}), tempos); }),
            "O servidor de email 127.0.0.1 não respondeu: sem resposta dentro do tempo de espera");
}

TEST(ClienteSmtp, SemTlsContraPortaDeTlsImplicitoEsgotaALeituraDaSaudacao) {
  static teste::AutoridadeDeTeste autoridade;
  // Each side waits for the other: a client without TLS expects the greeting first, while a server
  // with implicit TLS expects the client to open the handshake. Only the read limit ends the
  // session.
  teste::ServidorSmtpDeTeste servidor(teste::ServidorSmtpDeTeste::Modo::Ssl, autoridade.emitir({"127.0.0.1"}));
  smtp::TemposSmtp tempos;
  tempos.leitura = std::chrono::milliseconds(300);
  EXPECT_EQ(erro_de([&] { smtp::sessao_smtp(parametros_para(servidor.porta()), mensagem_para({"a@b.ao"}), tempos); }),
            "O servidor de email 127.0.0.1 não respondeu: sem resposta dentro do tempo de espera");
}

TEST(ClienteSmtp, FalhaNoTrabalhoBloqueanteChegaComoErro) {
  TrabalhoBloqueante bloqueante(1);
  // The exception raised inside the blocking work reaches the caller with its message unchanged.
  EXPECT_EQ(erro_de([&] { smtp::executar_envio_smtp(bloqueante, parametros_para(1), mensagem_para({})); }),
            "Indique o endereço de email do destinatário.");
}

}  // namespace
}  // namespace mercalo
