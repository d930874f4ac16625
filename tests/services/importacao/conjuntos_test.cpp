// Which source table feeds each conjunto, and the analysis shown before an import.
#include "services/importacao/conjuntos.h"

#include <gtest/gtest.h>

namespace mercalo::importacao {
namespace {

// Checks how the tables of a source are matched to conjuntos through ordered lists of candidate
// names, and how the analysis presents the result. resolver_tabelas is tried alone first; its map
// then goes, with the tables and their columns, into analise_importacao. The helper here finds one
// conjunto's entry in that analysis, or gives null when there is none.
Json elemento(const Json& analise, const std::string& conjunto) {
  for (const Json& e : analise["reconhecidas"])
    if (e["conjunto"] == conjunto) return e;
  return nullptr;
}

TEST(TabelasOrigem, QuarentaENoveConjuntosComOsNomesDaOrigem) {
  ASSERT_EQ(tabelas_origem().size(), 49u);
  // The odd spellings are the source's own names and must not be tidied up, or those tables would
  // no longer be found. The fixed positions also pin the order of the list.
  EXPECT_STREQ(tabelas_origem()[40].candidatos[0], "tbFlulxoaixaCabessalho");
  EXPECT_STREQ(tabelas_origem()[32].candidatos[0], "tbDocsDetalhesCustoMecadorias");
}

// Names are compared without regard to case but in full, and the source's spelling is kept:
// TBCLIENTES matches, tbClientesX does not. In the first row the view comes first in the source,
// yet tbClientes wins as the earlier candidate.
TEST(TabelasOrigem, OPrimeiroCandidatoGanhaSejaQualForAOrdemDaFonte) {
  struct Caso {
    std::vector<TabelaOrigem> fonte;
    std::optional<std::string> tabela;
  } casos[] = {
      {{{"vsClientes", -1}, {"tbClientes", 5}}, "tbClientes"},
      {{{"TBCLIENTES", 3}}, "TBCLIENTES"},
      {{{"tbCliente", 2}, {"vsClientes", -1}}, "tbCliente"},
      {{{"tbClientesX", 2}, {"tb_Clientes", 1}}, std::nullopt},
  };
  for (const Caso& c : casos) {
    MapaTabelas m = resolver_tabelas(c.fonte);
    if (!c.tabela) {
      // A conjunto without a table is left out of the map altogether.
      EXPECT_EQ(m.count("clientes"), 0u);
      continue;
    }
    ASSERT_EQ(m.count("clientes"), 1u);
    EXPECT_EQ(m["clientes"].nome, *c.tabela);
  }
}

TEST(AnaliseImportacao, SemTabelasVemDepoisEComOsCandidatos) {
  const std::vector<TabelaOrigem> fonte{{"tbArtigos", 10}, {"TBARTIGOS", 4}, {"Zeta", 1}, {"alfa", 2},
                                        {"Beta", 3},       {"tbLixo", 0},    {"vsAlgo", -1}};
  MapaColunas colunas{{"TBARTIGOS", {"X"}}, {"tbartigos", {"IdArtigo", "Referencia"}}};
  Json a = analise_importacao(fonte, resolver_tabelas(fonte), colunas);
  EXPECT_EQ(a["tabelas_total"], 7);
  ASSERT_EQ(a["reconhecidas"].size(), 49u);
  EXPECT_EQ(a["reconhecidas"][0]["conjunto"], "artigos");
  // Ten rows means tbArtigos was used: of two names that differ only in case, the first in the
  // source wins.
  EXPECT_EQ(a["reconhecidas"][0]["registos"], 10);
  // The column lookup takes the first name of the map that matches.
  EXPECT_EQ(a["reconhecidas"][0]["colunas"], Json({"X"}));
  // Matched conjuntos come first; the others follow in their own order, which starts with empresa.
  EXPECT_EQ(a["reconhecidas"][1]["conjunto"], "empresa");
  EXPECT_EQ(elemento(a, "clientes"),
            Json({{"conjunto", "clientes"},
                  {"tabela", nullptr},
                  {"candidatos", {"tbClientes", "tbCliente", "vsClientes"}}}));
  // TBARTIGOS shares the lower-cased name of the table used; empty tables and views are never listed.
  Json nomes = Json::array();
  for (const Json& e : a["nao_importadas"]) nomes.push_back(e["tabela"]);
  // Capitals sort before small letters, so Zeta precedes alfa.
  EXPECT_EQ(nomes, Json({"Beta", "Zeta", "alfa"}));
}

// With nothing matched, the analysis still lists every conjunto, in the order of the table.
TEST(AnaliseImportacao, FonteVazia) {
  Json a = analise_importacao({}, {}, {});
  EXPECT_EQ(a["tabelas_total"], 0);
  ASSERT_EQ(a["reconhecidas"].size(), 49u);
  EXPECT_EQ(a["reconhecidas"][0]["conjunto"], "empresa");
  EXPECT_EQ(a["reconhecidas"][48]["conjunto"], "rh_honorarios");
  EXPECT_TRUE(a["nao_importadas"].empty());
}

}  // namespace
}  // namespace mercalo::importacao
