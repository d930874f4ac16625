/*
 * Checks how the management mode of the company is read and set through modo.obter and
 * modo.definir, and how a starter catalogue sent along as "base" becomes families and articles.
 * Each test gets its own shop with an administrator signed in, calls the methods by name and then
 * reads the tables and the empresa.modo setting to see what was really written. Several tests turn
 * on modo.definir being all or nothing: a refused catalogue leaves neither articles nor the new
 * mode behind.
 */
#include <gtest/gtest.h>

#include "apoio/loja_de_teste.h"
#include "db/config.h"

namespace mercalo {
namespace {

class Modos : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  void SetUp() override { loja.entrar_como_admin(); }
  // Builds one article of a starter catalogue. The keys of extra are merged last, so they add to
  // the two basic fields or replace them.
  Json artigo(const std::string& ref, const std::string& desc, Json extra = Json::object()) {
    Json a = {{"referencia", ref}, {"descricao", desc}};
    a.update(extra);
    return a;
  }
  // Needs a query that gives a number, as COUNT(*) does even on an empty table.
  int64_t contar(const std::string& sql) { return *loja.pool().obter().inteiro(sql); }
};

TEST_F(Modos, ObterELeituraTolerante) {
  EXPECT_EQ(loja.chamar("modo.obter"), Json({{"modo", "loja"}}));
  // Written straight to the settings, because modo.definir refuses this value. Reading falls back
  // to "loja" instead of failing.
  db::gravar_config(loja.pool(), "empresa.modo", "hospital");
  EXPECT_EQ(loja.chamar("modo.obter")["modo"], "loja");
  EXPECT_EQ(loja.erro("modo.outro"), "Método desconhecido: modo.outro");
  loja.sair();
  EXPECT_EQ(loja.erro("modo.obter"), "Sessão inválida. Inicie sessão novamente.");
}

TEST_F(Modos, DefinirModos) {
  // Blanks around the mode are dropped, but its case counts: " escola " is accepted and "Escola"
  // is unknown. Without a base both counters are 0.
  EXPECT_EQ(loja.chamar("modo.definir", {{"modo", " escola "}}),
            Json({{"modo", "escola"}, {"familias", 0}, {"artigos", 0}}));
  EXPECT_EQ(db::ler_config(loja.pool(), "empresa.modo"), "escola");
  EXPECT_EQ(loja.erro("modo.definir", {{"modo", "Escola"}}), "Tipo de gestão desconhecido.");
  EXPECT_EQ(loja.erro("modo.definir", {{"modo", "hospital"}}),
            "A gestão hospitalar ainda não está disponível: chega numa próxima versão do Mercalo.");
  EXPECT_EQ(db::ler_config(loja.pool(), "empresa.modo"), "escola");
  // Only the accepted change is audited. The two refusals above add no line.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM auditoria WHERE acao = 'CONFIG'"), 1);
  // From here on the session holds just the "clientes" permission, which is not enough to set the
  // mode, even to a valid one.
  loja.entrar_com({"clientes"});
  EXPECT_EQ(loja.erro("modo.definir", {{"modo", "loja"}}), "Sem permissão para esta operação.");
}

TEST_F(Modos, BaseDaEscola) {
  // The three articles cover different defaults. PROP names its unit and finds its family in spite
  // of the different case, MATR leaves out type, unit and price, and P-1 is a product with no
  // exemption reason.
  Json base = {{"familias", {"Propinas e emolumentos"}},
               {"artigos",
                {artigo(" prop ", "Propina mensal",
                        {{"familia", "propinas e EMOLUMENTOS"}, {"unidade", "MES"}, {"motivo_isencao", "M21"},
                         {"preco", 150000}}),
                 artigo("MATR", "Matrícula", {{"familia", "Propinas e emolumentos"}, {"motivo_isencao", "M21"}}),
                 artigo("P-1", "Caderno", {{"tipo", "P"}, {"preco", 150000}})}}};
  Json r = loja.chamar("modo.definir", {{"modo", "escola"}, {"base", base}});
  EXPECT_EQ(r, Json({{"modo", "escola"}, {"familias", 1}, {"artigos", 3}}));
  auto c = loja.pool().obter();
  Json prop = *c.linha(
      "SELECT a.preco1, a.pvp1, a.controla_stock, u.abreviatura, f.descricao AS familia FROM artigos a "
      "LEFT JOIN unidades u ON u.id = a.unidade_id LEFT JOIN familias f ON f.id = a.familia_id WHERE referencia = 'PROP'");
  EXPECT_EQ(prop["preco1"], 150000);
  // With an exemption reason no tax is added, so the price with tax equals the price without it.
  EXPECT_EQ(prop["pvp1"], 150000);
  EXPECT_EQ(prop["abreviatura"], "MES");
  EXPECT_EQ(prop["familia"], "Propinas e emolumentos");
  // An article sent without a type does not control stock. P-1, sent with type P, does.
  EXPECT_EQ(prop["controla_stock"], 0);
  Json caderno = *c.linha(
      "SELECT a.pvp1, a.controla_stock, u.abreviatura FROM artigos a LEFT JOIN unidades u ON u.id = a.unidade_id "
      "WHERE referencia = 'P-1'");
  // No exemption reason, so 14% tax goes on top: 150000 × 1.14 = 171000.
  EXPECT_EQ(caderno["pvp1"], 171000);
  EXPECT_EQ(caderno["abreviatura"], "UN");
  EXPECT_EQ(caderno["controla_stock"], 1);
  EXPECT_EQ(c.texto("SELECT u.abreviatura FROM artigos a JOIN unidades u ON u.id = a.unidade_id WHERE referencia = 'MATR'"),
            "SV");
  // The same base again creates nothing.
  EXPECT_EQ(loja.chamar("modo.definir", {{"modo", "escola"}, {"base", base}}),
            Json({{"modo", "escola"}, {"familias", 0}, {"artigos", 0}}));
}

// The mode and the starter catalogue follow the Unicode rules: no-break and
// other Unicode spaces are trimmed, references are upper-cased in full.
TEST_F(Modos, CamposComBrancosUnicode) {
  // The article writes its family in lower case with a leading no-break space and must still find
  // the family created by this same call. The reference grows from 8 to 9 characters, as ß becomes
  // SS.
  Json base = {{"familias", {"\u00a0Bebidas\u3000"}},
               {"artigos",
                {artigo("\u00a0straße-1", "\u2003Água\u00a0", {{"familia", "\u00a0bebidas"}, {"preco", 100}})}}};
  EXPECT_EQ(loja.chamar("modo.definir", {{"modo", "\u00a0loja\u00a0"}, {"base", base}}),
            Json({{"modo", "loja"}, {"familias", 1}, {"artigos", 1}}));
  EXPECT_EQ(loja.pool().obter().linha("SELECT a.referencia, a.descricao, f.descricao AS familia FROM artigos a "
                                      "JOIN familias f ON f.id = a.familia_id"),
            Json({{"referencia", "STRASSE-1"}, {"descricao", "Água"}, {"familia", "Bebidas"}}));
}

TEST_F(Modos, BaseRecusadaNaoEscreveNada) {
  Json muitas = Json::array();
  // One more than the 30 families allowed. The article list below has 61 for a limit of 60.
  for (int i = 0; i < 31; ++i) muitas.push_back("F" + std::to_string(i));
  Json muitos = Json::array();
  for (int i = 0; i < 61; ++i) muitos.push_back(artigo("A" + std::to_string(i), "x"));
  // Each row breaks one rule, and the message names the article by its description where it can.
  // The pair abc and ABC shows that duplicates are looked for after upper-casing. The price
  // 10000000001 is one above the highest accepted.
  struct Caso {
    Json base;
    std::string erro;
  } casos[] = {
      {{{"familias", muitas}}, "No máximo 30 famílias de uma vez."},
      {{{"artigos", muitos}}, "No máximo 60 artigos de uma vez."},
      {{{"familias", {" "}}}, "Cada família precisa de um nome (até 60 caracteres)."},
      {{{"artigos", {artigo("A", " ")}}}, "Cada artigo precisa de uma descrição (até 200 caracteres)."},
      {{{"artigos", {artigo("ação", "Café")}}}, "A referência de «Café» só pode ter letras, algarismos e - _ . / (até 20)."},
      {{{"artigos", {artigo("abc", "x"), artigo("ABC", "y")}}}, "A referência ABC aparece duas vezes."},
      {{{"artigos", {artigo("A", "Caro", {{"preco", 10000000001}})}}}, "O preço de «Caro» não é válido."},
      {{{"artigos", {artigo("A", "Neg", {{"preco", -1}})}}}, "O preço de «Neg» não é válido."},
      {{{"artigos", {artigo("A", "T", {{"tipo", "X"}})}}}, "O tipo de «T» tem de ser produto ou serviço."},
      {{{"artigos", {artigo("A", "F", {{"familia", "Nenhuma"}})}}}, "A família «Nenhuma» de «F» não existe."},
      {{{"artigos", {artigo("A", "U", {{"unidade", "ZZ"}})}}}, "A unidade ZZ de «U» não existe."},
      {{{"artigos", {artigo("A", "M", {{"motivo_isencao", "M77"}})}}}, "O motivo de isenção M77 de «M» não existe."},
  };
  // All rows run against the same shop, so a single article written by any of them would show in
  // the count after the loop.
  for (const auto& c : casos)
    EXPECT_EQ(loja.erro("modo.definir", {{"modo", "escola"}, {"base", c.base}}), c.erro) << c.base;
  EXPECT_EQ(contar("SELECT COUNT(*) FROM artigos"), 0);
  // The mode sent with each refused base was valid, and still it is not stored.
  EXPECT_EQ(db::ler_config(loja.pool(), "empresa.modo"), std::nullopt);
  // The highest price itself is accepted, which fixes the limit as inclusive.
  loja.chamar("modo.definir", {{"modo", "loja"}, {"base", {{"artigos", {artigo("A", "Máx", {{"preco", 10000000000}})}}}}});
  EXPECT_EQ(contar("SELECT COUNT(*) FROM artigos"), 1);
}

TEST_F(Modos, SemTaxaIsentaTudoDesfeito) {
  // Renaming the code takes the exempt rate away from the lookup. The article below has an
  // exemption reason and so cannot do without that rate.
  loja.pool().obter().executar("UPDATE taxas_iva SET codigo = 'XXX' WHERE codigo = 'ISE'");
  Json base = {{"familias", {"Nova"}}, {"artigos", {artigo("A", "Isento", {{"motivo_isencao", "M21"}})}}};
  EXPECT_EQ(loja.erro("modo.definir", {{"modo", "escola"}, {"base", base}}),
            "Falta a taxa de IVA «Isento» na tabela de taxas.");
  // The family was valid in itself. It must not survive the failure of the article that came with
  // it.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM familias WHERE descricao = 'Nova'"), 0);
  EXPECT_EQ(db::ler_config(loja.pool(), "empresa.modo"), std::nullopt);
}

}  // namespace
}  // namespace mercalo
