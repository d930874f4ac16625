/*
 * Checks the text of a composed email: header encoding, base64 line wrapping, and whole messages
 * with one part or two. Dates and ids depend on the clock and the time zone, so those tests set
 * the zone first and then fix the local time. Parts that change from one message to the next are
 * cut out or read back from the result instead of being compared.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include "apoio/certificados.h"
#include "core/base64.h"
#include "core/relogio.h"
#include "smtp/mensagem.h"

namespace mercalo {
namespace {

using smtp::base64_linhas;
using smtp::cabecalho_codificado;
using smtp::compor_mensagem;

// A fixed time zone for the scope (POSIX form, so no zone files are needed).
class FusoDeTeste {
 public:
  explicit FusoDeTeste(const std::string& tz) : tz_(std::make_unique<teste::VariavelDeAmbiente>("TZ", tz)) { tzset(); }
  // The order matters: the clock is released, the variable gets its old value back, and only then
  // does tzset read it again. The pointer exists so that the variable can be restored inside this
  // body; a plain member would be restored after it, too late for tzset.
  ~FusoDeTeste() {
    relogio::libertar();
    tz_.reset();
    tzset();
  }

 private:
  std::unique_ptr<teste::VariavelDeAmbiente> tz_;
};

TEST(MensagemEmail, CabecalhosCodificados) {
  struct Caso {
    std::string valor, esperado;
  };
  // Printable ASCII passes unchanged, and anything else, even a tab, encodes the whole value. Line
  // breaks are removed first, so a value cannot start a header of its own: the Bcc text stays
  // inside the same line.
  const Caso casos[] = {
      {"Fatura FT 2025/1 - Loja", "Fatura FT 2025/1 - Loja"},
      {"", ""},
      {"ã", "=?UTF-8?B?" + base64_codificar("ã") + "?="},
      {"Fatura\r\nBcc: x@y.ao", "FaturaBcc: x@y.ao"},
      {"Nota — ã\r\n", "=?UTF-8?B?" + base64_codificar("Nota — ã") + "?="},
      {"tab\tfora", "=?UTF-8?B?" + base64_codificar("tab\tfora") + "?="},
  };
  for (const auto& c : casos) EXPECT_EQ(cabecalho_codificado(c.valor), c.esperado) << c.valor;
}

TEST(MensagemEmail, LinhasDeBase64) {
  struct Caso {
    size_t bytes;
    std::vector<size_t> linhas;
  };
  // 57 bytes fill one line of 76 characters, since every 3 bytes become 4. So 117 = 57 + 57 + 3
  // gives two full lines and one of 4.
  const Caso casos[] = {{0, {}}, {3, {4}}, {57, {76}}, {114, {76, 76}}, {117, {76, 76, 4}}};
  for (const auto& c : casos) {
    const std::string texto(c.bytes, 'x');
    const std::string r = base64_linhas(texto);
    std::vector<size_t> tamanhos;
    std::string junto;
    for (size_t i = 0; i < r.size();) {
      size_t fim = r.find("\r\n", i);
      if (fim == std::string::npos) fim = r.size();
      tamanhos.push_back(fim - i);
      junto += r.substr(i, fim - i);
      // Steps over the CRLF, or stops at the end of the text when there is none. A CRLF at the
      // very end would not be counted as an extra empty line.
      i = fim == r.size() ? fim : fim + 2;
    }
    EXPECT_EQ(tamanhos, c.linhas) << c.bytes;
    EXPECT_EQ(base64_decodificar(junto), texto) << c.bytes;
  }
}

TEST(MensagemEmail, TextoSimples) {
  // POSIX zones have the sign reversed: WAT-1 is one hour ahead of UTC, hence +0100 in the date.
  FusoDeTeste fuso("WAT-1");
  relogio::fixar_local("2025-12-07T09:05:03");
  smtp::ParametrosSmtp p;
  p.remetente = "loja@exemplo.ao";
  p.nome = "Loja São Tomé";
  smtp::MensagemEmail m;
  m.para = {"a@b.ao", "c@d.ao"};
  m.copia = {"copia@e.ao"};
  m.assunto = "Teste";
  m.texto = "Olá";
  const std::string r = compor_mensagem(p, m);
  // The day is written without a leading zero, but the hour is not. The id starts with the fixed
  // clock's seconds; what follows the dot varies, so only the start and the end of the message are
  // compared.
  const std::string inicio = "From: =?UTF-8?B?" + base64_codificar("Loja São Tomé") +
                             "?= <loja@exemplo.ao>\r\nTo: a@b.ao, c@d.ao\r\nSubject: Teste\r\n"
                             "Date: Sun, 7 Dec 2025 09:05:03 +0100\r\nMessage-ID: <" +
                             std::to_string(agora_ms() / 1000) + ".";
  EXPECT_EQ(r.substr(0, inicio.size()), inicio);
  const std::string fim = "@exemplo.ao>\r\nMIME-Version: 1.0\r\nX-Mailer: Mercalo\r\n"
                          "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                          base64_codificar("Olá") + "\r\n";
  ASSERT_GT(r.size(), fim.size());
  EXPECT_EQ(r.substr(r.size() - fim.size()), fim);
  EXPECT_EQ(r.find("copia@e.ao"), std::string::npos);
  EXPECT_EQ(r.find("Cc:"), std::string::npos);
}

TEST(MensagemEmail, DuasPartesComHtmlVazioENomeVazio) {
  FusoDeTeste fuso("XYZ+3:30");
  relogio::fixar_local("2025-01-12T23:59:59");
  smtp::ParametrosSmtp p;
  p.remetente = "sem-arroba";
  smtp::MensagemEmail m;
  m.para = {"a@b.ao"};
  m.assunto = "A";
  m.texto = "t";
  // An HTML text that is set but empty still makes a message of two parts; the choice depends on
  // its presence, not on its length.
  m.html = "";
  const std::string r = compor_mensagem(p, m);
  // With no name, its place stays empty between two spaces. A sender without @ gives no domain for
  // the id, which then uses mercalo.local.
  EXPECT_EQ(r.substr(0, r.find("\r\n")), "From:  <sem-arroba>");
  EXPECT_NE(r.find("Date: Sun, 12 Jan 2025 23:59:59 -0330\r\n"), std::string::npos) << r;
  EXPECT_NE(r.find("@mercalo.local>\r\n"), std::string::npos);
  const size_t b = r.find("boundary=\"mercalo-");
  ASSERT_NE(b, std::string::npos);
  // 10 is the length of `boundary="`, so this takes what lies between the quotes: the 8 characters
  // of the prefix and up to 16 more, with no zero padding at the front.
  const std::string fronteira = r.substr(b + 10, r.find('"', b + 10) - b - 10);
  ASSERT_LE(fronteira.size(), 8u + 16u);
  EXPECT_NE(fronteira[8], '0');
  // The second part has its headers and the blank line but no content, so the closing boundary
  // follows directly.
  const std::string corpo = "Content-Type: multipart/alternative; boundary=\"" + fronteira + "\"\r\n\r\n--" + fronteira +
                            "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                            base64_codificar("t") + "\r\n--" + fronteira +
                            "\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                            "\r\n--" + fronteira + "--\r\n";
  EXPECT_EQ(r.substr(r.size() - corpo.size()), corpo);
  // Another message, another boundary.
  EXPECT_EQ(compor_mensagem(p, m).find(fronteira), std::string::npos);
}

}  // namespace
}  // namespace mercalo
