/*
 * Exercises the workstation methods posto.obter, posto.guardar and posto.selecionar. A workstation
 * lives in three places that these tests compare: its row in the postos table, the current one
 * held in the application state, and the posto.json file that records the choice. Saving validates
 * and normalises the fields before it writes the row, and refreshes the state when the row is the
 * current workstation. Selecting changes the state and, for a call made without a context of its
 * own, the file too.
 */
#include <gtest/gtest.h>

#include "apoio/loja_de_teste.h"
#include "state/contexto.h"

namespace mercalo {
namespace {

class PostoMetodos : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  void SetUp() override { loja.entrar_como_admin(); }
};

TEST_F(PostoMetodos, ObterNumaBaseNova) {
  Json r = loja.chamar("posto.obter");
  ASSERT_EQ(r["postos"].size(), 1u);
  Json p = r["postos"][0];
  EXPECT_EQ(p["id"], 1);
  EXPECT_EQ(p["descricao"], "Posto#1");
  EXPECT_EQ(p["armazem"], "Principal");
  EXPECT_EQ(p["serie_prefixo"], "");
  EXPECT_EQ(p["opcoes"]["formato"], "ticket");
  EXPECT_EQ(r["atual"]["id"], 1);
}

TEST_F(PostoMetodos, GuardarValidaPrefixoDescricaoEArmazem) {
  // The prefix is upper-cased before it is checked: ß passes because it has become SS, while Á
  // stays outside the accepted letters. ABCDEFGHI has 9 characters, one too many, and STRASSE fits
  // with 7. The column prefixo matters only for rows that are saved.
  struct Caso {
    Json params;
    std::string erro;  // empty: saved
    std::string prefixo;
  } casos[] = {
      {{{"descricao", "Caixa"}, {"armazem_id", 1}, {"serie_prefixo", " ab1 "}}, "", "AB1"},
      {{{"descricao", "Caixa"}, {"armazem_id", 1}, {"serie_prefixo", ""}}, "", ""},
      {{{"descricao", "Caixa"}, {"armazem_id", 1}}, "", ""},
      {{{"descricao", "Caixa"}, {"armazem_id", 1}, {"serie_prefixo", "AB-1"}},
       "O prefixo de série só pode ter letras e números (máx. 8).", ""},
      {{{"descricao", "Caixa"}, {"armazem_id", 1}, {"serie_prefixo", "ABCDEFGHI"}},
       "O prefixo de série só pode ter letras e números (máx. 8).", ""},
      {{{"descricao", "Caixa"}, {"armazem_id", 1}, {"serie_prefixo", "Á"}},
       "O prefixo de série só pode ter letras e números (máx. 8).", ""},
      {{{"descricao", "  "}, {"armazem_id", 1}}, "Indique a descrição do posto.", ""},
      // Unicode rules: no-break spaces are blanks, ß upper-cases to SS.
      {{{"descricao", "\u00a0\u00a0"}, {"armazem_id", 1}}, "Indique a descrição do posto.", ""},
      {{{"descricao", "Caixa"}, {"armazem_id", 1}, {"serie_prefixo", "\u00a0straße\u2003"}}, "", "STRASSE"},
      {{{"descricao", "Caixa"}, {"armazem_id", 9}}, "Armazém inválido.", ""},
  };
  for (const auto& c : casos) {
    if (c.erro.empty()) {
      Json r = loja.chamar("posto.guardar", c.params);
      // Read from the table, so the test sees what was stored. A prefix left out is stored as
      // empty text, the same as one sent empty.
      EXPECT_EQ(loja.pool().obter().texto("SELECT serie_prefixo FROM postos WHERE id = ?", {r["id"].get<int64_t>()}),
                c.prefixo);
    } else {
      EXPECT_EQ(loja.erro("posto.guardar", c.params), c.erro) << c.params;
    }
  }
  // An inactive warehouse is refused with the same message as number 9, which does not exist.
  loja.pool().obter().executar("UPDATE armazens SET ativo = 0 WHERE id = 1");
  EXPECT_EQ(loja.erro("posto.guardar", {{"descricao", "Caixa"}, {"armazem_id", 1}}), "Armazém inválido.");
}

TEST_F(PostoMetodos, OpcoesGuardadasCopiadasOuMantidas) {
  // Gives the options as parsed values, so spacing in the stored text does not affect the
  // comparison.
  auto opcoes = [&](int64_t id) {
    return ler_json_ou_nulo(loja.pool().obter().texto("SELECT opcoes FROM postos WHERE id = ?", {id}));
  };
  Json r = loja.chamar("posto.guardar", {{"descricao", "Nova"}, {"armazem_id", 1}});
  // A new workstation saved without options starts with those of workstation 1, the current one.
  EXPECT_EQ(opcoes(r["id"]), opcoes(1));
  loja.chamar("posto.guardar", {{"id", r["id"]}, {"descricao", "Nova"}, {"armazem_id", 1}, {"opcoes", {{"a", 1}}}});
  // Options that are sent replace the stored ones whole. Nothing of the copied set is left beside
  // "a".
  EXPECT_EQ(opcoes(r["id"]), Json({{"a", 1}}));
  loja.chamar("posto.guardar", {{"id", r["id"]}, {"descricao", "Nova 2"}, {"armazem_id", 1}});
  // An edit without options keeps the row's own and does not copy those of the current workstation
  // again.
  EXPECT_EQ(opcoes(r["id"]), Json({{"a", 1}}));
  // A workstation that does not exist is not reported as saved.
  EXPECT_EQ(loja.erro("posto.guardar", {{"id", 77}, {"descricao", "X"}, {"armazem_id", 1}}), "Registo não encontrado.");
}

TEST_F(PostoMetodos, EditarOProprioPostoTemEfeitoJa) {
  loja.chamar("posto.guardar", {{"id", 1}, {"descricao", "Balcão"}, {"armazem_id", 1}});
  EXPECT_EQ(posto_atual(loja.estado()).descricao, "Balcão");
  loja.chamar("posto.guardar", {{"descricao", "Outro"}, {"armazem_id", 1}});
  // Creating another workstation must leave the current one as it was.
  EXPECT_EQ(posto_atual(loja.estado()).descricao, "Balcão");
}

TEST_F(PostoMetodos, SelecionarGravaPostoJsonSoNaJanela) {
  loja.chamar("posto.guardar", {{"descricao", "Caixa 2"}, {"armazem_id", 1}});
  EXPECT_EQ(loja.erro("posto.selecionar", {{"id", 9}}), "Registo não encontrado.");
  // A fresh database has workstation 1 only, so the one just saved gets id 2.
  Json r = loja.chamar("posto.selecionar", {{"id", 2}});
  EXPECT_EQ(r["descricao"], "Caixa 2");
  EXPECT_EQ(posto_atual(loja.estado()).id, 2);
  EXPECT_EQ(teste::ler_ficheiro(loja.pasta() / "posto.json"), R"({"posto_id":2})");

  // Removed so that the last check can tell whether the next selection writes the file again.
  std::filesystem::remove(loja.pasta() / "posto.json");
  ContextoChamada ctx;
  // The context has its own session, filled here from the one signed in. The selection still needs
  // a valid session when it runs inside a context.
  ctx.sessao->substituir(loja.estado().sessao());
  ComContexto com(ctx);
  EXPECT_EQ(loja.chamar("posto.selecionar", {{"id", 1}})["id"], 1);
  EXPECT_FALSE(std::filesystem::exists(loja.pasta() / "posto.json"));
}

}  // namespace
}  // namespace mercalo
