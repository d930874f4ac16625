/*
 * Checks the command that makes one new article for each combination of the values of several
 * axes, such as size and colour, starting from a base article. The fixture inserts that base
 * article with telling values, the tests call artigos.variantes, and the new rows are read back to
 * see what was copied, replaced or reset. The reference of a variant is the base reference plus a
 * short code per value, and that reference decides whether a combination already exists. The
 * coding of values is also tested directly.
 */
#include <gtest/gtest.h>

#include "apoio/catalogo_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "services/catalogo/variantes.h"

namespace mercalo {
namespace {

class Variantes : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  // Id of the base article, set by SetUp.
  int64_t camisa = 0;

  void SetUp() override {
    loja.entrar_como_admin();
    auto c = loja.pool().obter();
    camisa = teste::inserir_artigo(c, "CAM01", "Camisa");
    // The values are picked to tell copying from resetting: the average cost differs from the
    // cost, there is a bar code, and the article is inactive.
    c.executar(
        "UPDATE artigos SET familia_id = 1, unidade_id = 1, custo = 700, custo_medio = 650, preco1 = 1000, "
        "pvp1 = 1140, preco2 = 900, codigo_barras = '5601234', tipo_inventario = 'P', ativo = 0, "
        "atributos = '{\"marca\":\"Kassumba\",\"cor\":\"Branco\"}' WHERE id = ?",
        {camisa});
  }
  Json eixo(const char* nome, std::vector<std::string> valores) { return {{"nome", nome}, {"valores", valores}}; }
  // An id of 0 stands for the fixture's own article.
  Json variantes(Json eixos, int64_t id = 0) {
    return loja.chamar("artigos.variantes", {{"artigo_id", id ? id : camisa}, {"eixos", eixos}});
  }
};

TEST_F(Variantes, CriaUmaPorCombinacao) {
  // Axis names are trimmed and lowercased, values are trimmed and blank ones dropped, which leaves
  // 2 × 2 = 4 combinations. The first axis varies slowest, so both S articles come before the M
  // ones.
  const Json r = variantes({eixo(" Tamanho ", {"S", " M ", "  "}), eixo("cor", {"Azul", "Verde"})});
  ASSERT_EQ(r["criados"].size(), 4u);
  EXPECT_EQ(r["existentes"], 0);
  std::vector<std::string> refs, descs;
  for (const auto& v : r["criados"]) {
    refs.push_back(v["referencia"]);
    descs.push_back(v["descricao"]);
  }
  EXPECT_EQ(refs, (std::vector<std::string>{"CAM01-S-AZUL", "CAM01-S-VERDE", "CAM01-M-AZUL", "CAM01-M-VERDE"}));
  EXPECT_EQ(descs, (std::vector<std::string>{"Camisa S / Azul", "Camisa S / Verde", "Camisa M / Azul",
                                             "Camisa M / Verde"}));

  auto c = loja.pool().obter();
  const Json v = *c.linha(
      "SELECT atributos, familia_id, unidade_id, taxa_iva_id, custo, custo_medio, preco1, pvp1, preco2, "
      "codigo_barras, tipo_inventario, ativo FROM artigos WHERE id = ?",
      {r["criados"][2]["id"].get<int64_t>()});
  // Family, unit, cost and prices are copied. The average cost starts from the cost (700, not
  // 650), the bar code is empty and the article is active. The axis value replaces the base
  // colour, the brand is inherited, and modelo takes the base reference because the base has no
  // modelo.
  EXPECT_EQ(v, Json({{"atributos", R"({"cor":"Azul","marca":"Kassumba","modelo":"CAM01","tamanho":"M"})"},
                     {"familia_id", 1}, {"unidade_id", 1}, {"taxa_iva_id", 1}, {"custo", 700}, {"custo_medio", 700},
                     {"preco1", 1000}, {"pvp1", 1140}, {"preco2", 900}, {"codigo_barras", nullptr},
                     {"tipo_inventario", "M"}, {"ativo", 1}}));

  // Again with L: only the two new combinations are made.
  const Json again = variantes({eixo("tamanho", {"S", "M", "L"}), eixo("cor", {"Azul", "Verde"})});
  // 3 × 2 = 6 combinations, of which the 4 from the first call are counted and left out of
  // criados.
  EXPECT_EQ(again["existentes"], 4);
  ASSERT_EQ(again["criados"].size(), 2u);
  EXPECT_EQ(again["criados"][0]["referencia"], "CAM01-L-AZUL");
  // No audit rows of their own.
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria WHERE entidade = 'artigos'"), 0);
}

TEST_F(Variantes, CodigosDosValores) {
  // Letters are put in capitals without their accents, spaces and signs disappear, and the code
  // stops at six characters: "Azul marinho" gives AZULMA. The ñ is dropped rather than turned into
  // N.
  struct Caso {
    const char* valor;
    const char* codigo;
  } casos[] = {
      {"Médio", "MEDIO"}, {"Azul marinho", "AZULMA"}, {"1/2", "12"}, {"Ação", "ACAO"},
      {"çÃÕÚÍÊ", "CAOUIE"}, {"ñandú", "ANDU"}, {"€/…", ""}, {"xl", "XL"},
  };
  for (const auto& k : casos) EXPECT_EQ(servicos::codigo_de_variante(k.valor), k.codigo) << k.valor;

  // Values that code alike make one article; one that codes to nothing ends in "-".
  loja.pool().obter().executar("UPDATE artigos SET atributos = '{\"modelo\":\"M-7\"}' WHERE id = ?", {camisa});
  const Json r = variantes({eixo("cor", {"Azul", "azul", "Azul-Celeste", "€"})});
  // The one existing article is the "Azul" made a moment earlier in this same call: "azul" leads
  // to the same reference.
  EXPECT_EQ(r["existentes"], 1);
  std::vector<std::string> refs;
  for (const auto& v : r["criados"]) refs.push_back(v["referencia"]);
  EXPECT_EQ(refs, (std::vector<std::string>{"CAM01-AZUL", "CAM01-AZULCE", "CAM01-"}));
  EXPECT_EQ(loja.pool().obter().texto("SELECT atributos FROM artigos WHERE referencia = 'CAM01-'"),
            R"({"cor":"€","modelo":"M-7"})");
}

TEST_F(Variantes, Recusas) {
  const std::vector<std::string> seis = {"a", "b", "c", "d", "e", "f"};
  std::vector<std::string> vinte_cinco;
  // V0 to V24 stay under six characters, so their codes remain distinct.
  for (int i = 0; i < 25; ++i) vinte_cinco.push_back("V" + std::to_string(i));
  // An axis without usable values is ignored, but one with values needs a name without digits,
  // inner spaces or accents. Three axes of six give 6 × 6 × 6 = 216, over the limit of 200.
  struct Caso {
    Json eixos;
    const char* erro;
  } casos[] = {
      {Json::array(), "Indique pelo menos um tamanho, cor ou outro valor."},
      {{eixo("tamanho", {" ", ""}), eixo("cor", {})}, "Indique pelo menos um tamanho, cor ou outro valor."},
      {{eixo("tamanho2", {"S"})}, "Nome de variante inválido."},
      {{eixo("meu tamanho", {"S"})}, "Nome de variante inválido."},
      {{eixo("côr", {"S"})}, "Nome de variante inválido."},
      {{eixo("  ", {"S"})}, "Nome de variante inválido."},
      {{eixo("a", seis), eixo("b", seis), eixo("c", seis)}, "São 216 combinações: no máximo 200 de cada vez."},
      {{{{"nome", "cor"}}}, "Parâmetros inválidos: missing field `valores`"},
  };
  for (const auto& k : casos) EXPECT_EQ(loja.erro("artigos.variantes", {{"artigo_id", camisa}, {"eixos", k.eixos}}), k.erro);
  EXPECT_EQ(loja.erro("artigos.variantes", {{"artigo_id", 999}, {"eixos", {eixo("cor", {"Azul"})}}}),
            "Registo não encontrado.");
  // The base article is still alone, so none of the refusals left a row behind.
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM artigos"), 1);

  // 8 × 25 = 200 is accepted; a blank axis is simply dropped.
  const Json r = variantes({eixo("tamanho", {"1", "2", "3", "4", "5", "6", "7", "8"}), eixo("modelo", vinte_cinco),
                            eixo("vazio", {" "})});
  EXPECT_EQ(r["criados"].size(), 200u);
  EXPECT_EQ(r["criados"][199]["referencia"], "CAM01-8-V24");
  // An axis called modelo takes the place of the base reference in that attribute, and the colour
  // is inherited since no axis gives one.
  EXPECT_EQ(loja.pool().obter().texto("SELECT atributos FROM artigos WHERE referencia = 'CAM01-1-V0'"),
            R"({"cor":"Branco","marca":"Kassumba","modelo":"V0","tamanho":"1"})");

  // Permission to edit articles is not enough to create variants.
  loja.entrar_com({"artigos.editar"});
  EXPECT_EQ(loja.erro("artigos.variantes", {{"artigo_id", camisa}, {"eixos", {eixo("cor", {"Azul"})}}}),
            "Sem permissão para esta operação.");
}

}  // namespace
}  // namespace mercalo
