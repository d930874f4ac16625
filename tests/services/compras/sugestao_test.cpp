/*
 * Checks the purchase suggestion, which compares stock plus orders with the minimum, the maximum
 * and the recent sales of each article, and proposes a quantity with its reason, cost and
 * supplier. Articles, stock and one-line documents are inserted straight into the database, so
 * each test controls the exact figures before it calls compras.sugestao. Expected dates depend on
 * the fixed clock of the tests. The ordering of the lines is also tested by itself, on values
 * built by hand.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apoio/catalogo_de_teste.h"
#include "apoio/documentos_de_relatorio.h"
#include "apoio/loja_de_teste.h"
#include "services/compras/sugestao.h"

namespace mercalo {
namespace {

using teste::DocumentoDeRelatorio;

// The clock of the tests stands at 2025-03-07: 30 days of sales begin on 2025-02-05.
class SugestaoCompras : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;

  void SetUp() override { loja.entrar_como_admin(); }

  // The reference doubles as description. Stock is written as a plain figure in one warehouse, so
  // the documents added later do not change it.
  int64_t artigo(const std::string& ref, double stock, double minimo = 0, double maximo = 0, int64_t custo = 0,
                 int64_t armazem = 1) {
    auto c = loja.pool().obter();
    const int64_t id = teste::inserir_artigo(c, ref, ref);
    c.executar("UPDATE artigos SET qtd_minima = ?, qtd_maxima = ?, custo = ? WHERE id = ?", {minimo, maximo, custo, id});
    c.executar("INSERT INTO stock (artigo_id, armazem_id, quantidade) VALUES (?, ?, ?)", {id, armazem, stock});
    return id;
  }
  // A document of one line of the article.
  void movimento(const std::string& tipo, int64_t artigo_id, double quantidade, const std::string& data = "2025-03-01",
                 int64_t preco = 0, const std::string& fornecedor = "", const std::string& estado = "N",
                 int64_t armazem = 1) {
    DocumentoDeRelatorio d;
    d.tipo = tipo;
    d.data = data;
    d.estado = estado;
    d.armazem_id = armazem;
    // An empty supplier leaves the default name of the document helper in place.
    if (!fornecedor.empty()) d.entidade_nome = fornecedor;
    auto c = loja.pool().obter();
    // The inner call inserts the document and hands its id to the line.
    teste::inserir_linha_relatorio(c, teste::inserir_documento_relatorio(c, d), artigo_id, quantidade, preco, 0);
  }
  Json sugestao(const Json& params = nullptr) { return loja.chamar("compras.sugestao", params); }
  // Gives nothing when the article was left out of the suggestion, which some cases expect.
  static std::optional<Json> linha_de(const Json& r, const std::string& ref) {
    for (const auto& l : r["linhas"])
      if (l["referencia"] == ref) return l;
    return std::nullopt;
  }
};

TEST_F(SugestaoCompras, QuantidadesSugeridas) {
  // A positive vendido becomes one FT, a negative one an FR with a larger NC, and encomendado a
  // VNE. Both dias_cobertura and media_diaria are compared as JSON, so null and 0.0 are different
  // expectations.
  struct Caso {
    const char* ref;
    double stock, minimo, maximo, vendido, encomendado;
    std::optional<double> sugerido;  // none: left out
    const char* motivo;
    Json dias_cobertura, media_diaria;
  };
  // First case: 60 sold in 30 days is 2 a day, the stock of 3 lasts 1 whole day, and being under
  // the minimum it is filled to the maximum, 20 - 3 = 17. In "fraccao", 0.5 a day for 15 days is
  // 7.5, less 4.2 leaves 3.3, rounded up to 4. In "sem-cobertura-maximo" the need of 15 is capped
  // at 12, less 10 gives 2. Stock equal to the minimum triggers a purchase if a maximum lies above
  // it.
  const std::vector<Caso> casos = {
      {"abaixo-do-minimo", 3, 5, 20, 60, 0, 17, "abaixo do mínimo", 1.0, 2.0},
      {"sem-cobertura", 10, 0, 0, 30, 0, 5, "não cobre os dias pedidos", 10.0, 1.0},
      {"sem-cobertura-maximo", 10, 0, 12, 30, 0, 2, "não cobre os dias pedidos", 10.0, 1.0},
      {"fraccao", 4.2, 0, 0, 15, 0, 4, "não cobre os dias pedidos", 8.0, 0.5},
      {"no-minimo-sem-maximo", 5, 5, 0, 0, 0, std::nullopt, "", nullptr, nullptr},
      {"no-minimo-com-maximo", 5, 5, 10, 0, 0, 5, "abaixo do mínimo", nullptr, 0.0},
      {"acima-do-maximo", 25, 0, 20, 300, 0, std::nullopt, "", nullptr, nullptr},
      {"sem-vendas-sem-minimo", 0, 0, 0, 0, 0, std::nullopt, "", nullptr, nullptr},
      {"encomendado-conta", 2, 5, 0, 0, 10, std::nullopt, "", nullptr, nullptr},
      {"devolucoes-excedem", 1, 5, 0, -10, 0, 4, "abaixo do mínimo", nullptr, 0.0},
      {"media-arredondada", 0, 0, 0, 1, 0, 1, "não cobre os dias pedidos", 0.0, 0.033},
  };
  for (const auto& k : casos) {
    const int64_t id = artigo(k.ref, k.stock, k.minimo, k.maximo);
    if (k.vendido > 0) movimento("FT", id, k.vendido);
    if (k.vendido < 0) {
      movimento("FR", id, 10);
      // For -10 this credits 20 against the 10 just sold, a net of -10, which the report must
      // treat as an average of 0.
      movimento("NC", id, 10 - k.vendido);
    }
    if (k.encomendado > 0) movimento("VNE", id, k.encomendado);
  }
  // One call covers all the articles, so each is looked up by its reference afterwards.
  const Json r = sugestao();
  EXPECT_EQ(r["dias"], 30);
  EXPECT_EQ(r["cobertura"], 15);
  for (const auto& k : casos) {
    const auto l = linha_de(r, k.ref);
    if (!k.sugerido) {
      EXPECT_FALSE(l) << k.ref;
      continue;
    }
    // Stops the test here, since the checks below dereference the line.
    ASSERT_TRUE(l) << k.ref;
    EXPECT_EQ((*l)["sugerido"], *k.sugerido) << k.ref;
    EXPECT_EQ((*l)["motivo"], k.motivo) << k.ref;
    EXPECT_EQ((*l)["dias_cobertura"], k.dias_cobertura) << k.ref;
    EXPECT_EQ((*l)["media_diaria"], k.media_diaria) << k.ref;
    EXPECT_EQ((*l)["stock"], k.stock) << k.ref;
  }
}

TEST_F(SugestaoCompras, VendasContadasDoPeriodoEDoArmazem) {
  loja.pool().obter().executar("INSERT INTO armazens (id, nome) VALUES (2, 'Loja 2')");
  const int64_t id = artigo("A", 10);
  // Inside 30 days from 2025-02-05; a cancelled sale, an older one, a
  // pro-forma and a sale of the other shop do not count in shop 1.
  movimento("FT", id, 15, "2025-02-05");
  // The first day of the period and the clock's own day both count: 15 + 15 = 30 sold, 1 a day.
  movimento("FT", id, 15, "2025-03-07");
  movimento("FT", id, 900, "2025-03-01", 0, "", "A");
  movimento("FT", id, 900, "2025-02-04");
  movimento("PP", id, 900);
  movimento("FT", id, 900, "2025-03-01", 0, "", "N", 2);
  movimento("VNE", id, 7, "2025-03-01", 0, "", "N", 2);
  const Json l = *linha_de(sugestao({{"armazem_id", 1}}), "A");
  EXPECT_EQ(l["media_diaria"], 1.0);
  EXPECT_EQ(l["encomendado"], 0.0);
  // 15 days at 1 a day, less the 10 in stock. The order of 7 belongs to shop 2.
  EXPECT_EQ(l["sugerido"], 5.0);
  // In shop 2 there is no stock, 900 sold (30 a day) and 7 on order.
  const Json l2 = *linha_de(sugestao({{"armazem_id", 2}}), "A");
  EXPECT_EQ(l2["stock"], 0.0);
  EXPECT_EQ(l2["encomendado"], 7.0);
  // 30 a day for 15 days is 450, less the 7 on order.
  EXPECT_EQ(l2["sugerido"], 443.0);
  // An unknown warehouse: only articles with a minimum, up to it.
  artigo("B", 50, 4);
  const Json r = sugestao({{"armazem_id", 99}});
  ASSERT_EQ(r["linhas"].size(), 1u);
  EXPECT_EQ(r["linhas"][0]["referencia"], "B");
  // The 50 held in shop 1 do not count for warehouse 99, so B is 0 against a minimum of 4.
  EXPECT_EQ(r["linhas"][0]["sugerido"], 4.0);
}

TEST_F(SugestaoCompras, DiasECoberturaLimitados) {
  // Both numbers are held between 1 and 365, and a missing or null one takes its default of 30 or
  // 15.
  struct Caso {
    Json params;
    int64_t dias, cobertura;
  } casos[] = {
      {nullptr, 30, 15},
      {Json::object(), 30, 15},
      {{{"dias", 0}, {"cobertura", 0}}, 1, 1},
      {{{"dias", -5}, {"cobertura", 1000}}, 1, 365},
      {{{"dias", 1000}, {"cobertura", nullptr}}, 365, 15},
  };
  for (const auto& k : casos) {
    const Json r = sugestao(k.params);
    EXPECT_EQ(r["dias"], k.dias) << k.params;
    EXPECT_EQ(r["cobertura"], k.cobertura) << k.params;
  }
  // A fraction is refused while the parameters are read, not rounded into the range.
  EXPECT_EQ(loja.erro("compras.sugestao", {{"dias", 1.5}}),
            "Parâmetros inválidos: invalid type: floating point `1.5`, expected i64");
  loja.entrar_com({"relatorios.ver"});
  EXPECT_EQ(loja.erro("compras.sugestao"), "Sem permissão para esta operação.");
}

TEST_F(SugestaoCompras, CustoDaUltimaCompraEOrdemPorFornecedor) {
  // Each article at 0 in stock with a minimum of 3: 3 suggested.
  const int64_t bola = artigo("Bola", 0, 3, 0, 9999);
  movimento("FC", bola, 10, "2025-01-10", 9000, "Alfa");
  // The latest purchase that counts. It lies before the 30 days of sales, so the search for a cost
  // is not tied to that period.
  movimento("FC", bola, 10, "2025-01-20", 15050, "Beta");
  movimento("FC", bola, 10, "2025-02-01", 1, "Gama", "A");  // cancelled
  movimento("VNC", bola, 1, "2025-02-02", 2, "Gama");       // a credit note
  // The quantity is 0 so that the order does not lower the suggestion.
  movimento("VNE", bola, 0, "2025-02-03", 3, "Gama");       // an order
  const int64_t agua = artigo("Água", 0, 3);
  movimento("FC", agua, 1, "2025-01-01", 100, "Alfa");
  const int64_t zeta = artigo("Zeta", 0, 3);
  movimento("FC", zeta, 1, "2025-01-01", 200, "Alfa");
  // Never bought, so it falls back on its own cost and has no supplier.
  artigo("Caneta", 0, 3, 0, 700);
  const int64_t acento = artigo("Óleo", 0, 3);
  movimento("FC", acento, 1, "2025-01-01", 300, "Ângela");

  const Json r = sugestao();
  std::vector<std::string> ordem;
  for (const auto& l : r["linhas"]) ordem.push_back(l["referencia"].get<std::string>());
  // Suppliers run Alfa, Beta, none, Ângela: a line without one comes after the plain names and
  // before an accented initial. Likewise Zeta precedes Água within Alfa.
  EXPECT_EQ(ordem, (std::vector<std::string>{"Zeta", "Água", "Bola", "Caneta", "Óleo"}));
  const Json b = *linha_de(r, "Bola");
  EXPECT_EQ(b["custo"], 15050);
  // 3 suggested at 15050 each.
  EXPECT_EQ(b["valor"], 45150);
  EXPECT_EQ(b["fornecedor"], "Beta");
  const Json c = *linha_de(r, "Caneta");
  EXPECT_EQ(c["custo"], 700);
  EXPECT_EQ(c["valor"], 2100);
  EXPECT_EQ(c["fornecedor"], nullptr);
  EXPECT_EQ(c["fornecedor_id"], nullptr);
}

TEST(OrdenarSugestao, EstavelPorFornecedorEDescricao) {
  // Builds a line with just the fields that matter to the order. The id serves as a label to
  // recognise it after sorting.
  auto l = [](std::optional<std::string> f, std::string d, int64_t id) {
    servicos::LinhaSugestao s;
    s.fornecedor = std::move(f);
    s.descricao = std::move(d);
    s.artigo_id = id;
    return s;
  };
  std::vector<servicos::LinhaSugestao> v = {l("beta", "x", 1), l(std::nullopt, "a", 2), l("Beta", "b", 3),
                                           l("Beta", "a", 4),  l("Beta", "a", 5),       l("Ébano", "a", 6),
                                           l("Alfa", "z", 7)};
  servicos::ordenar_sugestao(v);
  std::vector<int64_t> ids;
  for (const auto& s : v) ids.push_back(s.artigo_id);
  EXPECT_EQ(ids, (std::vector<int64_t>{7, 4, 5, 3, 1, 2, 6}));
}

}  // namespace
}  // namespace mercalo
