/*
 * Saves and reads a shop's company record and its colour scheme by calling methods by name on a
 * test shop, as an administrator unless a case changes the session. Padded or incomplete input
 * goes in through the save methods, and the read methods show what was kept, defaulted or refused.
 * Direct SQL and configuration writes on the same pool set up states that the save methods are not
 * used for, such as bank details that are not JSON or an edit that is rolled back. Several tests
 * run a table of cases on one database, so a case may start from what the one before it left.
 */
#include <gtest/gtest.h>

#include <functional>

#include "apoio/loja_de_teste.h"
#include "db/config.h"
#include "services/sistema/empresa.h"

namespace mercalo {
namespace {

class Empresa : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  void SetUp() override { loja.entrar_como_admin(); }
  // The spaces around the name and NIF are deliberate: the first test expects both back without
  // them. Each call builds a new object, so a test can change its own copy.
  Json base() { return {{"nome", " Loja Exemplo "}, {"nif", " 5000000000 "}, {"email", "a@b.ao"}}; }
};

TEST_F(Empresa, ObterAntesEDepois) {
  // Before the first save there is no company, and reading it answers null instead of an error.
  EXPECT_EQ(loja.chamar("empresa.obter"), Json(nullptr));
  EXPECT_EQ(loja.chamar("empresa.guardar", base()), Json(nullptr));
  Json e = loja.chamar("empresa.obter");
  EXPECT_EQ(e["nome"], "Loja Exemplo");
  EXPECT_EQ(e["nif"], "5000000000");
  // base() sends neither the VAT regime nor the currency, so these two are defaults.
  EXPECT_EQ(e["regime_iva"], "GERAL");
  EXPECT_EQ(e["moeda"], "AOA");
  EXPECT_EQ(e["certificado"], "");
  EXPECT_TRUE(e["certificado_anterior"].is_null());
  // A field left out clears the stored value.
  Json sem_email = base();
  sem_email.erase("email");
  loja.chamar("empresa.guardar", sem_email);
  EXPECT_TRUE(loja.chamar("empresa.obter")["email"].is_null());
  loja.sair();
  EXPECT_EQ(loja.erro("empresa.obter"), "Sessão inválida. Inicie sessão novamente.");
}

TEST_F(Empresa, RegrasDoLogoENomes) {
  // The length limit counts the whole text, this prefix included: 22 characters plus 1,399,978 of
  // data make 1,400,000, which is accepted, and one more is refused. The prefix is also matched by
  // case.
  const std::string png = "data:image/png;base64,";
  struct Caso {
    Json alteracao;
    std::string erro;
  } casos[] = {
      {{{"logo", png + std::string(1'400'000 - png.size(), 'A')}}, ""},
      {{{"logo", png + std::string(1'400'001 - png.size(), 'A')}}, "O logótipo deve ser PNG ou JPEG com menos de 1 MB."},
      {{{"logo", "data:image/gif;base64,AAAA"}}, "O logótipo deve ser PNG ou JPEG com menos de 1 MB."},
      {{{"logo", "DATA:IMAGE/PNG;BASE64,AAAA"}}, "O logótipo deve ser PNG ou JPEG com menos de 1 MB."},
      {{{"logo", "data:image/jpeg;base64,AAAA"}}, ""},
      {{{"logo", ""}}, ""},
      {{{"nome", "  "}}, "Nome e NIF da empresa são obrigatórios."},
      {{{"nif", ""}}, "Nome e NIF da empresa são obrigatórios."},
  };
  for (const auto& c : casos) {
    Json p = base();
    // Only the field under test differs from a valid record, so a refusal can come from nothing
    // else.
    p.update(c.alteracao);
    if (c.erro.empty())
      loja.chamar("empresa.guardar", p);
    else
      EXPECT_EQ(loja.erro("empresa.guardar", p), c.erro);
  }
  EXPECT_TRUE(loja.chamar("empresa.obter")["logo"].is_null());  // the empty logo cleared it
}

TEST_F(Empresa, BancosEAuditoria) {
  Json p = base();
  p["bancos"] = Json::array({{{"banco", "BAI"}, {"conta", "1"}, {"iban", "AO06"}}});
  loja.chamar("empresa.guardar", p);
  EXPECT_EQ(loja.chamar("empresa.obter")["bancos"][0]["banco"], "BAI");
  // Bank details that don't parse as JSON come back as the plain text instead of making the
  // reading fail.
  loja.pool().obter().executar("UPDATE empresa SET bancos = 'não json' WHERE id = 1");
  EXPECT_EQ(loja.chamar("empresa.obter")["bancos"], "não json");
  auto linha = loja.pool().obter().linha("SELECT acao, registo_id, detalhe FROM auditoria WHERE entidade = 'empresa' ORDER BY id");
  ASSERT_TRUE(linha);
  EXPECT_EQ((*linha)["acao"], "CRIAR");
  EXPECT_EQ((*linha)["registo_id"], "1");
  // The certificate numbers are read from the configuration, not from the company's row, and come
  // back without outer spaces.
  db::gravar_config(loja.pool(), "agt.numero_certificado", " 123/AGT/2025 ");
  db::gravar_config(loja.pool(), "agt.certificado_anterior", "99/AGT");
  EXPECT_EQ(loja.chamar("empresa.obter")["certificado"], "123/AGT/2025");
  EXPECT_EQ(loja.chamar("empresa.obter")["certificado_anterior"], "99/AGT");
  loja.entrar_com({"clientes"});
  EXPECT_EQ(loja.erro("empresa.guardar", base()), "Sem permissão para esta operação.");
}

// The company's text is kept between calls while its record's mark stays the
// same: every way the record changes, undone changes included, is seen by the
// next reading, and two databases of one process keep their own.
TEST_F(Empresa, TextoGuardadoSegueCadaMudancaDaFicha) {
  loja.chamar("empresa.guardar", base());
  teste::LojaDeTeste outra;
  outra.entrar_como_admin();
  Json p = base();
  p["nome"] = "Outra Loja";
  outra.chamar("empresa.guardar", p);
  auto nome = [](teste::LojaDeTeste& l) { return l.chamar("empresa.obter")["nome"].get<std::string>(); };
  // The order matters: the undone change expects "Editada", left by the case before it. After the
  // mark's row is deleted the record must still read the same, and both later edits must show.
  struct Caso {
    const char* como;
    std::function<void()> mudar;
    std::string esperado;
  } casos[] = {
      {"pelo ecrã", [&] { loja.chamar("empresa.guardar", Json{{"nome", "Nova"}, {"nif", "5000000000"}}); }, "Nova"},
      {"fora do Mercalo", [&] { loja.pool().obter().executar("UPDATE empresa SET nome = 'Editada' WHERE id = 1"); },
       "Editada"},
      {"desfeita",
       [&] {
         auto t = db::iniciar_transacao(loja.pool());  // left without commit: undone
         t.executar("UPDATE empresa SET nome = 'Desfeita' WHERE id = 1");
         std::string dentro;
         // If this uncommitted text were kept for later calls, the next reading would give
         // "Desfeita" instead of "Editada".
         servicos::escrever_empresa(t, dentro);  // seen inside its own transaction
         EXPECT_NE(dentro.find("Desfeita"), std::string::npos);
       },
       "Editada"},
      {"marca apagada", [&] { loja.pool().obter().executar("DELETE FROM empresa_marca"); }, "Editada"},
      {"sem marca", [&] { loja.pool().obter().executar("UPDATE empresa SET nome = 'Sem marca' WHERE id = 1"); },
       "Sem marca"},
      {"de novo com marca", [&] { loja.pool().obter().executar("UPDATE empresa SET nome = 'Marcada' WHERE id = 1"); },
       "Marcada"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    EXPECT_EQ(nome(outra), "Outra Loja");
    c.mudar();
    EXPECT_EQ(nome(loja), c.esperado);
    // The second reading follows no change, so it also checks the text kept by the first.
    EXPECT_EQ(nome(loja), c.esperado);
    EXPECT_EQ(nome(outra), "Outra Loja");
  }
}

// A named palette is trimmed but matched by case, and drops any colours sent with it. A custom one
// needs both colours as "#" and six hex digits, stored trimmed and in lower case: "#AABBCC"
// becomes "#aabbcc", while "#abc" and "#aabbcg" are refused.
TEST(Aparencia, NormalizarEGuardar) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  const std::string desconhecido = "Jogo de cores desconhecido.";
  const std::string duas = "Escolha as duas cores do jogo personalizado (a principal e a de destaque).";
  struct Caso {
    Json cores;
    Json esperado;  // null: refused
    std::string erro;
  } casos[] = {
      {{{"paleta", "vinho"}, {"marca", "#000000"}, {"destaque", "#ffffff"}}, {{"paleta", "vinho"}}, ""},
      {{{"paleta", " azul "}}, {{"paleta", "azul"}}, ""},
      {{{"paleta", "Azul"}}, nullptr, desconhecido},
      {{{"paleta", "personalizada"}, {"marca", "#AABBCC"}, {"destaque", " #0f0f0f "}},
       {{"paleta", "personalizada"}, {"marca", "#aabbcc"}, {"destaque", "#0f0f0f"}}, ""},
      {{{"paleta", "personalizada"}, {"marca", "#abc"}, {"destaque", "#0f0f0f"}}, nullptr, duas},
      {{{"paleta", "personalizada"}, {"marca", "aabbcc"}, {"destaque", "#0f0f0f"}}, nullptr, duas},
      {{{"paleta", "personalizada"}, {"marca", "#aabbcg"}, {"destaque", "#0f0f0f"}}, nullptr, duas},
      {{{"paleta", "personalizada"}, {"marca", "#aabbccdd"}, {"destaque", "#0f0f0f"}}, nullptr, duas},
      {nullptr, nullptr, desconhecido},
      {"azul", nullptr, desconhecido},
      {Json::array({"azul"}), nullptr, desconhecido},
  };
  for (const auto& c : casos) {
    // Colours that are null, a string or an array get the unknown-palette message too.
    if (c.esperado.is_null()) {
      EXPECT_EQ(loja.erro("aparencia.guardar", {{"cores", c.cores}}), c.erro) << c.cores;
    } else {
      EXPECT_EQ(loja.chamar("aparencia.guardar", {{"cores", c.cores}}), Json({{"cores", c.esperado}}));
      // The stored text is the normalised object alone, without the outer "cores" key of the
      // answer.
      EXPECT_EQ(db::ler_config(loja.pool(), "aparencia.cores"), json_compacto(c.esperado));
    }
  }
}

}  // namespace
}  // namespace mercalo
