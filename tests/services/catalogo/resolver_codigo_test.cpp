// Scanned codes read at the till ("artigos.codigo"): barcodes in their GTIN,
// UPC and ISBN forms, GS1 element strings, packaging codes and scale labels.
#include <gtest/gtest.h>

#include "apoio/loja_de_teste.h"
#include "db/config.h"
#include "services/catalogo/isbn.h"

namespace mercalo {
namespace {

const std::string GS = "\x1D";

// An EAN-13 with its check digit.
std::string ean13(const std::string& doze) {
  return doze + char('0' + servicos::digito_controlo_gs1(doze));
}

class ResolverCodigo : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  std::map<std::string, int64_t> id;

  int64_t criar(const std::string& ref, Json extra) {
    Json a = {{"referencia", ref}, {"descricao", ref}, {"taxa_iva_id", 2}, {"motivo_isencao", "M11"}, {"preco1", 1000}};
    a.update(extra);
    return id[ref] = loja.chamar("artigos.guardar", a)["id"];
  }

  void SetUp() override {
    loja.entrar_como_admin();
    criar("EAN", {{"codigo_barras", "5601234567892"},
                  {"codigos", {{{"codigo", "PACK12"}, {"quantidade", 12}, {"descricao", "Caixa de 12"}},
                               {{"codigo", "UM"}, {"quantidade", 1}}}}});
    criar("UPC", {{"codigo_barras", "012345678905"}});
    criar("GTIN8", {{"codigo_barras", "96385074"}});
    criar("LIVRO", {{"codigo_barras", "9789720004529"}});
    criar("EXTRA13", {{"codigos", {{{"codigo", "4006381333931"}, {"quantidade", 6}}}}});
    criar("5601234567892", Json::object());  // a reference equal to another article's barcode
    criar("PESO", {{"codigo_balanca", "456"}, {"preco1", 150000}});
    criar("PRECO", {{"codigo_balanca", "000789"}, {"preco1", 133000}});
    criar("GRATIS", {{"codigo_balanca", "321"}, {"preco1", 0}});
    criar("ETIQUETA", {{"codigo_barras", ean13("220078999999")}});
    criar("INATIVO", {{"codigo_barras", "INATIVO-BAR"}, {"ativo", false}, {"codigos", {{{"codigo", "INATIVO-X"}}}}});
  }
};

TEST_F(ResolverCodigo, TabelaDeCodigos) {
  struct Caso {
    std::string codigo;
    std::string artigo;  // "" when nothing is found
    Json quantidade_lida = nullptr;   // null: no key
    Json etiqueta = nullptr;          // null: no key
    bool gs1 = false;
  } casos[] = {
      {"5601234567892", "EAN"},
      {"05601234567892", "EAN"},                       // GTIN-14
      {"]E05601234567892", "EAN"},                     // symbology prefix
      {"  5601234567892\r\n", "EAN"},
      {"0012345678905", "UPC"},                        // EAN-13 form of a UPC-A
      {"00012345678905", "UPC"},                       // GTIN-14 form of a UPC-A
      {"00000096385074", "GTIN8"},                     // GTIN-8 inside a GTIN-14
      {"972-0-00452-5", "LIVRO"},                      // ISBN-10 typed with hyphens
      {"978-972-0-00452-9", "LIVRO"},
      {"0105601234567892" + GS + "10ABC123" + GS + "17251231", "EAN", nullptr, nullptr, true},
      {"(01)05601234567892(10)ABC123(17)251231", "EAN", nullptr, nullptr, true},
      {"]C1" + GS + "0105601234567892" + GS + "10L1", "EAN", nullptr, nullptr, true},
      {"]d20105601234567892", "EAN", nullptr, nullptr, true},
      {"PACK12", "EAN", 12.0},
      {"UM", "EAN"},
      {"04006381333931", "EXTRA13", 6.0},             // an extra code reached through its GTIN-14
      {"EAN", "EAN"},                                  // by reference
      {ean13("210045601250"), "PESO", 1.25, {{"tipo", "PESO"}, {"valor", 1.25}}},
      {ean13("220045604500"), "PESO", 3.0, {{"tipo", "PRECO"}, {"valor", 450000.0}}},
      {ean13("220078904500"), "PRECO", 3.383459, {{"tipo", "PRECO"}, {"valor", 450000.0}}},
      {ean13("220078999999"), "ETIQUETA"},             // a barcode wins over the label reading
      {"2100456012509", ""},                           // bad check digit: not a label
      {ean13("210099901250"), ""},                     // no article with that scale code
      {ean13("230045601250"), ""},                     // no rule for the prefix
      {"INATIVO-BAR", ""},
      {"INATIVO-X", ""},
      {"0105601234567893", ""},
      {"", ""},
  };
  for (const auto& c : casos) {
    Json r = loja.chamar("artigos.codigo", {{"codigo", c.codigo}});
    if (c.artigo.empty()) {
      EXPECT_EQ(r, nullptr) << c.codigo;
      continue;
    }
    ASSERT_TRUE(r.is_object()) << c.codigo;
    EXPECT_EQ(r["id"], id[c.artigo]) << c.codigo;
    EXPECT_EQ(r.value("quantidade_lida", Json(nullptr)), c.quantidade_lida) << c.codigo;
    EXPECT_EQ(r.value("etiqueta", Json(nullptr)), c.etiqueta) << c.codigo;
    EXPECT_EQ(r.contains("gs1"), c.gs1) << c.codigo;
    EXPECT_EQ(r["stock"], 0) << c.codigo;
  }
  Json gs1 = loja.chamar("artigos.codigo", {{"codigo", "(01)05601234567892(10)ABC123(17)251231"}})["gs1"];
  EXPECT_EQ(gs1, Json({{"gtin", "05601234567892"}, {"lote", "ABC123"}, {"validade", "2025-12-31"}}));
  // The barcode is preferred to another article's equal reference.
  EXPECT_NE(id["EAN"], id["5601234567892"]);
}

// The inventory reads a code for the warehouse it counts: the article comes
// with that warehouse's stock, the station's when none is named.
TEST_F(ResolverCodigo, StockDoArmazemPedido) {
  loja.pool().obter().executar("INSERT OR IGNORE INTO armazens (id, nome) VALUES (2, 'Norte')");
  loja.pool().obter().executar(
      "INSERT INTO stock (artigo_id, armazem_id, quantidade) VALUES (?1, 1, 4), (?1, 2, 9)", {id["EAN"]});
  struct Caso {
    Json params;
    Json stock;
  } casos[] = {
      {{{"codigo", "5601234567892"}}, 4.0},
      {{{"codigo", "5601234567892"}, {"armazem_id", 2}}, 9.0},
      {{{"codigo", "PACK12"}, {"armazem_id", 2}}, 9.0},
      {{{"codigo", "5601234567892"}, {"armazem_id", 3}}, 0},
  };
  for (const auto& c : casos) EXPECT_EQ(loja.chamar("artigos.codigo", c.params)["stock"], c.stock) << c.params;
}

TEST_F(ResolverCodigo, EtiquetaDeArtigoSemPreco) {
  EXPECT_EQ(loja.erro("artigos.codigo", {{"codigo", ean13("220032104500")}}),
            "O artigo da etiqueta (GRATIS) não tem preço de venda.");
  // A weight label of the same article is read.
  EXPECT_EQ(loja.chamar("artigos.codigo", {{"codigo", ean13("210032101000")}})["quantidade_lida"], 1.0);
}

TEST_F(ResolverCodigo, RegrasDaBalanca) {
  struct Caso {
    const char* regras;  // nullptr: no setting
    std::string codigo;
    std::string artigo;
    Json quantidade_lida = nullptr;
  } casos[] = {
      {nullptr, ean13("210045601250"), "PESO", 1.25},
      {"[]", ean13("210045601250"), ""},
      {"não é JSON", ean13("210045601250"), "PESO", 1.25},
      {R"([{"prefixo":"21","tipo":"PESO","digitos_artigo":-1}])", ean13("210045601250"), "PESO", 1.25},
      {R"([{"prefixo":"21","tipo":"PESO","digitos_artigo":1.5}])", ean13("210045601250"), "PESO", 1.25},
      {R"([{"prefixo":"21"}])", ean13("210045601250"), "PESO", 1.25},
      // The first rule leaves no value digit and is skipped; the second, in
      // array form, reads 4 article digits and a price with 2 decimals.
      {R"([{"prefixo":"20","tipo":"PESO","digitos_artigo":10},["2","PRECO",4,2]])", ean13("204560045000"), "PESO", 0.3},
      {R"([["20","PESO",4]])", ean13("200456012500"), "PESO", 12.5},
      {R"([["20","PESO",4,0]])", ean13("200456000007"), "PESO", 7.0},
      {R"([{"prefixo":"21","tipo":"peso"}])", ean13("210045601250"), ""},  // the kind is case-sensitive
      {R"([{"prefixo":"21","tipo":"PESO","x":1},{"prefixo":"22","tipo":"PRECO","decimais":0}])", ean13("220045604500"), "PESO", 3.0},
  };
  for (const auto& c : casos) {
    auto con = loja.pool().obter();
    if (c.regras)
      db::gravar_config(con, "balanca.regras", c.regras);
    else
      con.executar("DELETE FROM config WHERE chave = 'balanca.regras'");
    Json r = loja.chamar("artigos.codigo", {{"codigo", c.codigo}});
    const std::string rotulo = std::string(c.regras ? c.regras : "(sem regras)") + " " + c.codigo;
    if (c.artigo.empty()) {
      EXPECT_EQ(r, nullptr) << rotulo;
      continue;
    }
    ASSERT_TRUE(r.is_object()) << rotulo;
    EXPECT_EQ(r["id"], id[c.artigo]) << rotulo;
    EXPECT_EQ(r["quantidade_lida"], c.quantidade_lida) << rotulo;
  }
}

TEST_F(ResolverCodigo, CodigoDeBalancaComOutrosZeros) {
  // A scale code kept in another form than 1 to 6 digits still matches by value.
  loja.pool().obter().executar("UPDATE artigos SET codigo_balanca = '0000000456' WHERE id = ?", {id["PESO"]});
  EXPECT_EQ(loja.chamar("artigos.codigo", {{"codigo", ean13("210045601250")}})["id"], id["PESO"]);
}

}  // namespace
}  // namespace mercalo
