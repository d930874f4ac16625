// documentos.enviarEmail against aiosmtpd: the envelope with the configured
// copy, the headers, the two bodies made from the document's own view, the
// answer and the EMAIL audit row; then the refusals, in their order.
#include <gtest/gtest.h>

#include "apoio/emissao_de_teste.h"
#include "apoio/smtp_de_teste.h"
#include "core/base64.h"
#include "services/email/documento_partilha.h"

namespace mercalo {
namespace {

using teste::LojaDeEmissao;
using teste::ServidorSmtpDeTeste;
using L = LojaDeEmissao;

// One MIME part of a received message: its Content-Type and decoded body.
struct ParteRecebida {
  std::string tipo;
  std::string corpo;
};

// Lets the helpers below search for "\n" alone, whatever line ends the message was received with.
std::string sem_cr(const std::string& s) {
  std::string r;
  for (char c : s)
    if (c != '\r') r += c;
  return r;
}

// The value of a header of the message's head, or "" when absent.
std::string cabecalho(const std::string& conteudo, const std::string& nome) {
  // The newline put in front lets a header on the very first line match the same "\n" + name
  // pattern as the others.
  const std::string m = "\n" + sem_cr(conteudo);
  const size_t i = m.find("\n" + nome + ": ");
  // A match after the first blank line lies in the body and does not count as a header.
  if (i == std::string::npos || i > m.find("\n\n")) return "";
  // Skips the newline, the name, the colon and the space: for "To" at i = 0 the value starts at 0
  // + 2 + 3 = 5. It ends at the next newline, so a folded header would yield only its first line.
  const size_t inicio = i + nome.size() + 3;
  return m.substr(inicio, m.find('\n', inicio) - inicio);
}

// The parts of a multipart message, in order (empty for a single part).
std::vector<ParteRecebida> partes(const std::string& conteudo) {
  const std::string m = sem_cr(conteudo);
  const std::string tipo = cabecalho(m, "Content-Type");
  const size_t b = tipo.find("boundary=\"");
  if (!tipo.starts_with("multipart/alternative;") || b == std::string::npos) return {};
  // The opening text boundary=" is 10 characters long, and one more is taken off for the closing
  // quote, which must end the header. With b = 23 and a length of 35, the boundary has 35 - 23 -
  // 11 = 1 character.
  const std::string fronteira = "--" + tipo.substr(b + 10, tipo.size() - b - 11);
  std::vector<ParteRecebida> r;
  // The final delimiter has "--" after the boundary instead of a newline, so it does not match and
  // the loop ends after the last part.
  for (size_t i = m.find(fronteira + "\n"); i != std::string::npos; i = m.find(fronteira + "\n", i + 1)) {
    const size_t cabeca = i + fronteira.size() + 1;
    // The part's own blank line ends its head; the content starts two characters later and runs up
    // to the newline before the next delimiter.
    const size_t corpo = m.find("\n\n", cabeca) + 2;
    std::string b64;
    for (char c : m.substr(corpo, m.find("\n" + fronteira, corpo) - corpo))
      if (c != '\n') b64 += c;
    // The slice covers only this part's head, so its Content-Type cannot be confused with that of
    // the message or of another part.
    const std::string ct = cabecalho(m.substr(cabeca, corpo - cabeca), "Content-Type");
    r.push_back({ct, base64_decodificar(b64).value_or("(base64 inválido)")});
  }
  return r;
}

class EnvioDocumento : public testing::Test {
 protected:
  void configurar(uint16_t porta) {
    loja.chamar("email.configGuardar", {{"servidor", "127.0.0.1"},
                                        {"porta", porta},
                                        {"seguranca", "NENHUMA"},
                                        {"utilizador", ServidorSmtpDeTeste::kUtilizador},
                                        {"senha", ServidorSmtpDeTeste::kSenha},
                                        {"remetente", "loja@exemplo.ao"},
                                        {"copia", "x@y.ao"}});
  }
  // An FR of three lines for the customer, paid in cash with change.
  int64_t emitir_fr() {
    // The 10000 paid has to stay above the total of the three lines, because the delivery test
    // requires change greater than zero.
    return loja.emitir({{"tipo", "FR"},
                        {"entidade_id", loja.cliente},
                        {"linhas", {L::linha(loja.arroz, 2), L::linha(loja.feijao, 1), L::linha(loja.arroz, 1, 10)}},
                        {"pagamentos", {L::pagamento("NU", 10000)}}})["documento"]["id"];
  }
  // Falls back to -1 so that a query without a value cannot pass for zero rows.
  int64_t linhas_email() {
    return loja.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'EMAIL'").value_or(-1);
  }

  LojaDeEmissao loja;
};

TEST_F(EnvioDocumento, EnviaTextoEHtmlAoClienteEACopia) {
  ServidorSmtpDeTeste servidor(ServidorSmtpDeTeste::Modo::Nenhuma, std::nullopt);
  configurar(servidor.porta());
  // The "&" in the name is special in HTML, while the decoded subject must contain it unchanged.
  loja.pool().obter().executar(
      "INSERT INTO empresa (id, nome, designacao_comercial, nif) VALUES (1, 'Comercial Lda', 'Loja & Filhos', '5000') "
      "ON CONFLICT(id) DO UPDATE SET nome = excluded.nome, designacao_comercial = excluded.designacao_comercial");
  const int64_t id = emitir_fr();
  // The same view is later passed to the text and HTML builders, so the bodies received are
  // compared with what this document yields.
  const Json vista = loja.chamar("documentos.obter", {{"id", id}});
  ASSERT_GT(vista["documento"]["troco"].get<int64_t>(), 0);

  const Json r = loja.chamar("documentos.enviarEmail", {{"id", id}, {"para", "c@d.ao"}});
  // The answer lists only the typed recipient; the configured copy appears in the envelope but
  // neither here nor in the message.
  EXPECT_EQ(r, Json({{"para", {"c@d.ao"}}, {"resposta", "Mensagem aceite para entrega"}}));

  const auto recebidas = servidor.mensagens();
  ASSERT_EQ(recebidas.size(), 1u);
  const auto& m = recebidas[0];
  EXPECT_EQ(m.para, (std::vector<std::string>{"c@d.ao", "x@y.ao"}));
  EXPECT_EQ(cabecalho(m.conteudo, "To"), "c@d.ao");
  EXPECT_EQ(m.conteudo.find("x@y.ao"), std::string::npos);
  const std::string numero = vista["documento"]["numero_doc"];
  const std::string assunto = cabecalho(m.conteudo, "Subject");
  // The dash in the subject is not ASCII, so the header is base64 encoded. The prefix has 10
  // characters and the suffix 2, hence the substr from 10 with 12 fewer characters; this works
  // only for a single encoded word.
  ASSERT_TRUE(assunto.starts_with("=?UTF-8?B?") && assunto.ends_with("?=")) << assunto;
  EXPECT_EQ(base64_decodificar(assunto.substr(10, assunto.size() - 12)),
            vista["documento"]["tipo_desc"].get<std::string>() + " " + numero + " — Loja & Filhos");

  const auto p = partes(m.conteudo);
  ASSERT_EQ(p.size(), 2u) << m.conteudo;
  EXPECT_EQ(p[0].tipo, "text/plain; charset=UTF-8");
  EXPECT_EQ(p[0].corpo, servicos::texto_documento_partilha(vista, false));
  EXPECT_EQ(p[1].tipo, "text/html; charset=UTF-8");
  EXPECT_EQ(p[1].corpo, servicos::html_email_documento(vista));
  EXPECT_NE(p[0].corpo.find("\nCliente: Cliente Bom · NIF 5000000001\n"), std::string::npos) << p[0].corpo;

  const auto audit = loja.pool().obter().linha(
      "SELECT utilizador_id, detalhe FROM auditoria WHERE acao = 'EMAIL' ORDER BY id DESC LIMIT 1");
  ASSERT_TRUE(audit);
  EXPECT_EQ((*audit)["utilizador_id"], 1);
  EXPECT_EQ((*audit)["detalhe"], numero + " enviado para c@d.ao");
  EXPECT_EQ(linhas_email(), 1);

  // Mixes both separators, stray spaces and a trailing comma: the empty entry is dropped and two
  // addresses remain in typed order, with the copy after them in the envelope. The audit text
  // joins the typed ones with ", ".
  loja.chamar("documentos.enviarEmail", {{"id", id}, {"para", " e@f.ao; c@d.ao ,"}});
  ASSERT_EQ(servidor.mensagens().size(), 2u);
  EXPECT_EQ(servidor.mensagens()[1].para, (std::vector<std::string>{"e@f.ao", "c@d.ao", "x@y.ao"}));
  EXPECT_EQ(cabecalho(servidor.mensagens()[1].conteudo, "To"), "e@f.ao, c@d.ao");
  EXPECT_EQ(loja.pool().obter().texto("SELECT detalhe FROM auditoria WHERE acao = 'EMAIL' ORDER BY id DESC LIMIT 1"),
            numero + " enviado para e@f.ao, c@d.ao");
}

TEST_F(EnvioDocumento, Recusas) {
  // No mail settings are saved until the scripted server is set up, so the refusals before that
  // show which checks run ahead of the settings.
  const int64_t id = emitir_fr();
  const auto erro = [&](const Json& p) { return loja.erro("documentos.enviarEmail", p); };
  // Before the document is read, and before the mail settings.
  EXPECT_EQ(erro({{"id", 999}, {"para", " ; , "}}), "Indique o email do cliente.");
  EXPECT_EQ(erro({{"id", id}, {"para", "a@b"}}), "Endereço de email inválido: a@b");
  // The address is good here, so the unknown document is what gets reported; the line after uses a
  // real document and only then reaches the missing settings.
  EXPECT_EQ(erro({{"id", 999}, {"para", "c@d.ao"}}), "Registo não encontrado.");
  EXPECT_EQ(erro({{"id", id}, {"para", "c@d.ao"}}), "O envio por email não está configurado (Configurações › Email).");
  EXPECT_EQ(erro({{"id", id}}), "Parâmetros inválidos: missing field `para`");

  // Settings are still missing, yet the next answer is about the cancelled document, so its state
  // is checked before them.
  loja.chamar("documentos.anular", {{"id", id}, {"motivo", "Erro do operador"}});
  EXPECT_EQ(erro({{"id", id}, {"para", "c@d.ao"}}), "O documento está anulado.");

  // An SMTP failure answers its own sentence and records nothing.
  teste::SmtpGuionado servidor({"220 pronto\r\n", "250 srv\r\n", "235 ok\r\n", "250 ok\r\n", "550 no such user\r\n"});
  configurar(servidor.porta());
  // Needs a fresh document, as the first one is cancelled. The fifth scripted reply refuses the
  // recipient.
  EXPECT_EQ(erro({{"id", emitir_fr()}, {"para", "c@d.ao"}}),
            "Destinatário c@d.ao: o servidor de email respondeu 550 no such user");
  // Counts over the whole test, so none of the earlier refusals left an audit row either.
  EXPECT_EQ(linhas_email(), 0);

  loja.sair();
  // The document is cancelled too, but the missing session is reported first.
  EXPECT_EQ(erro({{"id", id}, {"para", "c@d.ao"}}), "Sessão inválida. Inicie sessão novamente.");
}

}  // namespace
}  // namespace mercalo
