// documentos.mensagem (the customer's number, the message text and the
// WhatsApp link) and partilha.abrir, which hands only such links to a fake
// xdg-open put first on PATH.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "apoio/certificados.h"
#include "apoio/emissao_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "services/email/documento_partilha.h"
#include "services/email/mensagem_partilha.h"

namespace mercalo {
namespace {

using teste::LojaDeEmissao;
using L = LojaDeEmissao;

// The answer for a typed number that does not normalise; a stored number in that state raises no
// error.
const std::string kTelefoneInvalido =
    "Telefone inválido para o WhatsApp: indique o número com 9 algarismos (ou com o indicativo do país).";

TEST(TelefoneWhatsapp, Normalizacao) {
  struct Caso {
    std::string digitado;
    std::optional<std::string> numero;
  };
  // Nine digits starting with 9 get 244 in front. "+923456789" has the same digits, but the plus
  // marks a number that already has its country code, so nothing is added and it is too short.
  // "0000244923456789" loses one "00" and its 14 digits are accepted, so the limit of 15 applies
  // after that step.
  const Caso casos[] = {
      {"923 456 789", "244923456789"},
      {"  923-456-789 ", "244923456789"},
      {"+923456789", std::nullopt},
      {" +244 923 456 789", "244923456789"},
      {"00244923456789", "244923456789"},
      {"0000244923456789", "00244923456789"},  // only one "00" is dropped
      {"1234567890123456", std::nullopt},  // 16 digits
      {"123456789012345", "123456789012345"},
      {"823456789", std::nullopt},         // nine digits, not a mobile number
      {"351912345678", "351912345678"},
      {"12345", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(servicos::telefone_whatsapp(c.digitado), c.numero) << c.digitado;
}

class MensagemPartilha : public testing::Test {
 protected:
  // Prepares each test with one sale without a customer and one for the customer, who has a phone
  // and an e-mail. The commercial designation is left empty, so the message text has to use nome,
  // "Praça Central".
  MensagemPartilha() {
    auto c = loja.pool().obter();
    c.executar(
        "INSERT INTO empresa (id, nome, designacao_comercial, nif) VALUES (1, 'Praça Central', '', '5000') "
        "ON CONFLICT(id) DO UPDATE SET nome = excluded.nome, designacao_comercial = excluded.designacao_comercial");
    c.executar("UPDATE entidades SET telefone = '923000111', email = 'cb@x.ao' WHERE id = ?", {loja.cliente});
    generico = emitir(std::nullopt);
    do_cliente = emitir(loja.cliente);
  }
  int64_t emitir(std::optional<int64_t> entidade) {
    Json p = {{"tipo", "FR"}, {"linhas", {L::linha(loja.arroz, 1)}}, {"pagamentos", {L::pagamento("NU", 1140)}}};
    // Without a customer the field is left out altogether instead of being sent as null.
    if (entidade) p["entidade_id"] = *entidade;
    return loja.emitir(p)["documento"]["id"];
  }
  Json mensagem(int64_t id, const Json& telefone) {
    Json p = {{"id", id}};
    // A null telefone leaves the parameter out, which lets the table cover both an absent and a
    // blank number.
    if (!telefone.is_null()) p["telefone"] = telefone;
    return loja.chamar("documentos.mensagem", p);
  }

  LojaDeEmissao loja;
  int64_t generico = 0, do_cliente = 0;
};

TEST_F(MensagemPartilha, NumeroTextoELigacao) {
  struct Caso {
    bool do_cliente;
    Json telefone;
    Json numero;
  };
  // A typed number wins over the stored one; a blank or absent one falls back to the customer's.
  // The sale without a customer has nothing to fall back to, so its number is null.
  const Caso casos[] = {
      {false, "923 456 789", "244923456789"}, {false, nullptr, nullptr},
      {false, "   ", nullptr},                {false, "00244923456789", "244923456789"},
      {true, "   ", "244923000111"},          {true, nullptr, "244923000111"},
      {true, "+351 912 345 678", "351912345678"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.telefone.dump() + (c.do_cliente ? " cliente" : " genérico"));
    const int64_t id = c.do_cliente ? do_cliente : generico;
    const Json r = mensagem(id, c.telefone);
    const std::string texto = servicos::texto_documento_partilha(loja.chamar("documentos.obter", {{"id", id}}), true);
    EXPECT_EQ(r["texto"], texto);
    EXPECT_EQ(r["numero"], c.numero);
    // This is the stored phone as it was entered, even when another number was typed for the link.
    EXPECT_EQ(r["telefone"], c.do_cliente ? "923000111" : "");
    EXPECT_EQ(r["email"], c.do_cliente ? "cb@x.ao" : "");
    const std::string numero = c.numero.is_null() ? "" : c.numero.get<std::string>();
    EXPECT_EQ(r["url"], "https://wa.me/" + numero + "?text=" + servicos::codificar_url(texto));
    // Together with the checks above this proves that the answer holds those five fields and no
    // more.
    EXPECT_EQ(r.size(), 5u);
  }
}

TEST_F(MensagemPartilha, TextoCodificadoNaLigacao) {
  const std::string url = mensagem(generico, nullptr)["url"];
  // %2A is the asterisk on either side of the shop name, %C3%A7 the two UTF-8 bytes of "ç" and %0A
  // a line end. Spaces become %20, not "+".
  EXPECT_TRUE(url.starts_with("https://wa.me/?text=%2APra%C3%A7a%20Central%2A%0AFactura%2FRecibo%20FR%20")) << url;
  EXPECT_TRUE(url.ends_with("%0AObrigado%20pela%20prefer%C3%AAncia%21")) << url;
}

TEST_F(MensagemPartilha, Recusas) {
  // The customer has a usable stored number, yet a bad typed one is an error: there is no silent
  // fallback to it.
  for (const char* t : {"+923456789", "1234567890123456", "12345", "abc"})
    EXPECT_EQ(loja.erro("documentos.mensagem", {{"id", do_cliente}, {"telefone", t}}), kTelefoneInvalido) << t;
  // A stored number that does not normalise is no failure: the link has none.
  loja.pool().obter().executar("UPDATE entidades SET telefone = '222' WHERE id = ?", {loja.cliente});
  // The stored "222" is returned as it is in telefone, while numero is null and the link goes
  // without a number.
  const Json r = mensagem(do_cliente, nullptr);
  EXPECT_EQ(r["numero"], nullptr);
  EXPECT_EQ(r["telefone"], "222");
  EXPECT_TRUE(r["url"].get<std::string>().starts_with("https://wa.me/?text="));

  EXPECT_EQ(loja.erro("documentos.mensagem", {{"id", 999}}), "Registo não encontrado.");
  EXPECT_EQ(loja.erro("documentos.mensagem", {{"telefone", "923456789"}}), "Parâmetros inválidos: missing field `id`");
  loja.sair();
  EXPECT_EQ(loja.erro("documentos.mensagem", {{"id", generico}}), "Sessão inválida. Inicie sessão novamente.");
}

// A fake xdg-open first on PATH that writes its argument count and each
// argument on a line of its own, then a last line "fim".
class NavegadorFalso {
 public:
  NavegadorFalso() {
    const auto programa = pasta_ / "xdg-open";
    // The script writes to a temporary name and renames it at the end, so a reader that finds the
    // final file sees the complete record, never half of it.
    teste::escrever_ficheiro(programa,
                             "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo fim; } > \"" +
                                 (pasta_ / "chamada.tmp").string() + "\"\nmv \"" + (pasta_ / "chamada.tmp").string() +
                                 "\" \"" + registo().string() + "\"\n");
    // Without the execute permission the program could not be started from PATH.
    std::filesystem::permissions(programa, std::filesystem::perms::owner_all);
    const char* antes = std::getenv("PATH");
    // The old PATH stays behind the folder because the script itself needs mv. The variable is set
    // only once the fake is in place.
    caminho_.emplace("PATH", pasta_.caminho().string() + ":" + (antes ? antes : "/usr/bin:/bin"));
  }
  std::filesystem::path registo() const { return pasta_ / "chamada"; }
  // What the fake received, once it has run (it is not waited for); "" when
  // it has not run within the limit.
  std::string chamada(std::chrono::milliseconds limite = std::chrono::seconds(10)) const {
    // Checks every 20 ms until the limit, since the call that starts the program returns without
    // waiting for it.
    for (auto fim = std::chrono::steady_clock::now() + limite; std::chrono::steady_clock::now() < fim;) {
      if (std::filesystem::exists(registo())) return teste::ler_ficheiro(registo());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
  }

 private:
  teste::PastaTemporaria pasta_;
  // Declared after pasta_, so it is destroyed first: the override of PATH ends before the folder
  // it points to goes away. It is optional because its value is only known inside the constructor.
  std::optional<teste::VariavelDeAmbiente> caminho_;
};

TEST_F(MensagemPartilha, AbrirEntregaALigacaoComoUmArgumento) {
  // Must exist before partilha.abrir is called, so that the lookup of xdg-open finds the fake.
  NavegadorFalso navegador;
  const std::string url = mensagem(do_cliente, "923 456 789")["url"];
  loja.sair();  // opening a link needs no session
  EXPECT_EQ(loja.chamar("partilha.abrir", {{"url", url}}), nullptr);
  // The count of 1 shows that the link arrived as a single argument, and the line after it that
  // nothing in it was altered.
  EXPECT_EQ(navegador.chamada(), "1\n" + url + "\nfim\n");
}

TEST_F(MensagemPartilha, AbrirRecusaOutrosEnderecos) {
  NavegadorFalso navegador;
  const std::string url = mensagem(generico, nullptr)["url"];
  const std::string casos[] = {
      "http://wa.me/244923456789?text=ola",
      "https://wa.me/244923456789?text=ola mundo",
      "https://exemplo.ao/?text=ola",
      "https://wa.me.exemplo.ao/?text=ola",
      "HTTPS://WA.ME/?text=ola",
      "https://wa.me/?text=a\"b",
      "https://wa.me/?text=a\tb",
      "https://wa.me/?text=a\x7f",
      "https://wa.me/?text=a\xc2\x85",    // U+0085
      "https://wa.me/?text=a\xc2\xa0",    // no-break space
      "https://wa.me/?text=a\xe2\x80\xa8",  // line separator
      url + "\n",
      "",
  };
  for (const auto& u : casos) EXPECT_EQ(loja.erro("partilha.abrir", {{"url", u}}), "Endereço não permitido.") << u;
  EXPECT_EQ(loja.erro("partilha.abrir", Json::object()), "Parâmetros inválidos: missing field `url`");
  // One check after the loop covers all the cases, since any start of the fake would have left its
  // file. The wait is short because it runs to its full length when nothing arrives.
  EXPECT_EQ(navegador.chamada(std::chrono::milliseconds(300)), "");
}

TEST_F(MensagemPartilha, NavegadorQueNaoArranca) {
  teste::PastaTemporaria vazia;
  // PATH holds only an empty folder, so xdg-open cannot be found. The failed start is reported to
  // the caller even though a browser that does start is not waited for.
  teste::VariavelDeAmbiente caminho("PATH", vazia.caminho().string());
  EXPECT_EQ(loja.erro("partilha.abrir", {{"url", "https://wa.me/?text=ola"}}),
            "Não foi possível abrir o navegador: No such file or directory");
}

}  // namespace
}  // namespace mercalo
