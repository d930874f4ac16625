/*
 * Runs stock and batch movements against a test store's database and checks the balances returned,
 * the rows stored and the errors raised. The base fixture supplies one article and one document
 * and commits each movement in its own transaction, so later steps build on it. A derived fixture
 * adds four batches and draws from them by expiry or by name. Several tests end with
 * stock.recalcular, which must find the stored stock and batch quantities equal to what the
 * journals add up to.
 */
#include "services/catalogo/stock_movimentos.h"

#include <gtest/gtest.h>

#include "apoio/catalogo_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "core/erro.h"
#include "db/pool.h"

namespace mercalo::servicos {
namespace {

class StockMovimentos : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  int64_t artigo = 0, doc = 0;
  const std::string t1 = "2025-03-07T10:00:00", t2 = "2025-03-07T11:00:00";

  void SetUp() override {
    loja.entrar_como_admin();
    auto c = loja.pool().obter();
    artigo = teste::inserir_artigo(c, "L1", "Leite");
    doc = teste::inserir_documento(c, "FR", 1);
  }
  // The article's id fills the one placeholder. Only the first row comes back, dereferenced
  // unchecked, so a query that may find nothing belongs in linhas.
  Json linha(const std::string& sql) { return *loja.pool().obter().linha(sql, {artigo}); }
  Json linhas(const std::string& sql) { return loja.pool().obter().linhas(sql, {artigo}); }
  // Returns the warehouse balance after the movement. When movimentar_stock throws, commit is not
  // reached, so a refused exit leaves no rows.
  double mover(double q, std::optional<int64_t> custo = std::nullopt, bool negativo = false, int64_t armazem = 1) {
    auto tx = db::iniciar_transacao(loja.pool());
    double r = movimentar_stock(tx, custo, "Leite", t1, artigo, armazem, q, doc, negativo);
    tx.commit();
    return r;
  }
  // An empty string means the movement was accepted, and then it is also committed and changes the
  // stock that later lines start from.
  std::string erro_ao_mover(double q) {
    try {
      mover(q);
    } catch (const Erro& e) {
      return e.mensagem();
    }
    return "";
  }
  // The stored figures agree with the journals.
  void invariantes_guardados() {
    Json r = loja.chamar("stock.recalcular");
    EXPECT_EQ(r["diferencas"], Json::array());
    EXPECT_EQ(r["lotes"], Json::array());
  }
};

TEST_F(StockMovimentos, CustoMedioPonderado) {
  EXPECT_EQ(mover(10, 500), 10.0);
  EXPECT_EQ(linha("SELECT custo, custo_medio FROM artigos WHERE id = ?"), Json({{"custo", 500}, {"custo_medio", 500}}));
  // (10 x 500 + 5 x 800) / 15 = 600: custo takes the last price paid, custo_medio the weighted
  // average.
  EXPECT_EQ(mover(5, 800), 15.0);
  EXPECT_EQ(linha("SELECT custo, custo_medio FROM artigos WHERE id = ?"), Json({{"custo", 800}, {"custo_medio", 600}}));
  // Newest row first. The journal keeps the new average, 600, and not the 800 paid for this entry.
  EXPECT_EQ(linha("SELECT saldo, custo FROM movimentos_stock WHERE artigo_id = ? ORDER BY id DESC"),
            Json({{"saldo", 15.0}, {"custo", 600}}));
  // Another warehouse's stock weighs in the average too.
  loja.pool().obter().executar("INSERT INTO armazens (id, nome) VALUES (2, 'Loja 2')");
  mover(15, 300, false, 2);  // (15 x 600 + 15 x 300) / 30
  EXPECT_EQ(linha("SELECT custo_medio FROM artigos WHERE id = ?")["custo_medio"], 450);
  // An exit and an entry without cost leave both costs alone.
  mover(-4);
  mover(2);
  EXPECT_EQ(linha("SELECT custo, custo_medio FROM artigos WHERE id = ?"), Json({{"custo", 300}, {"custo_medio", 450}}));
  invariantes_guardados();
}

TEST_F(StockMovimentos, StockNegativoContaComoZeroNaMedia) {
  mover(1, 500);
  mover(-4, std::nullopt, true);
  // The balance before is 1 - 4 = -3. Taken as zero, the average is 2 x 700 / 2 = 700; weighing
  // the -3 units in would give (-3 x 500 + 2 x 700) / -1 = 100.
  EXPECT_EQ(mover(2, 700), -1.0);
  EXPECT_EQ(linha("SELECT custo_medio FROM artigos WHERE id = ?")["custo_medio"], 700);
}

TEST_F(StockMovimentos, StockInsuficiente) {
  mover(2.5);
  EXPECT_EQ(erro_ao_mover(-3), "Stock insuficiente para \"Leite\": existência 2.5, pedido 3.");
  mover(-0.5);
  EXPECT_EQ(erro_ao_mover(-2.1), "Stock insuficiente para \"Leite\": existência 2, pedido 2.1.");
  // The balance is 2 here. An excess of 0.0000000001 passes as rounding noise, whereas the 0.1
  // above is refused.
  EXPECT_EQ(erro_ao_mover(-2.0000000001), "");
  // The refused exits wrote nothing.
  EXPECT_EQ(linhas("SELECT quantidade FROM movimentos_stock WHERE artigo_id = ? ORDER BY id"),
            Json::parse(R"([{"quantidade":2.5},{"quantidade":-0.5},{"quantidade":-2.0000000001}])"));
  invariantes_guardados();
}

TEST_F(StockMovimentos, DatasDaUltimaEntradaESaida) {
  {
    auto tx = db::iniciar_transacao(loja.pool());
    movimentar_stock(tx, std::nullopt, "Leite", t1, artigo, 1, 5, std::nullopt, false);
    movimentar_stock(tx, std::nullopt, "Leite", t2, artigo, 1, -1, doc, false);
    // A movement of zero counts as an entry: it moves ultima_entrada on to 8 March, leaves
    // ultima_saida at t2 and still writes a journal row with the balance unchanged at 4.
    movimentar_stock(tx, std::nullopt, "Leite", "2025-03-08T09:00:00", artigo, 1, 0, doc, false);
    tx.commit();
  }
  EXPECT_EQ(linha("SELECT quantidade, ultima_entrada, ultima_saida FROM stock WHERE artigo_id = ?"),
            Json({{"quantidade", 4.0}, {"ultima_entrada", "2025-03-08T09:00:00"}, {"ultima_saida", t2}}));
  EXPECT_EQ(linhas("SELECT saldo, documento_id, descricao FROM movimentos_stock WHERE artigo_id = ? ORDER BY id"),
            Json::parse(R"([{"saldo":5.0,"documento_id":null,"descricao":"Leite"},{"saldo":4.0,"documento_id":)" +
                        std::to_string(doc) + R"(,"descricao":"Leite"},{"saldo":4.0,"documento_id":)" +
                        std::to_string(doc) + R"(,"descricao":"Leite"}])"));
}

// Adds batches whose entry order differs from their expiry order, so a draw in order of insertion
// would fail. Z expires first but is inactive, and C has no expiry date and is drawn last.
class StockLotes : public StockMovimentos {
 protected:
  void SetUp() override {
    StockMovimentos::SetUp();
    auto tx = db::iniciar_transacao(loja.pool());
    entrada_lote(tx, t1, "A", "2026-05-01", artigo, 1, 5, 100, doc);
    entrada_lote(tx, t1, "B", "2026-03-01", artigo, 1, 4, 110, doc);
    entrada_lote(tx, t1, "C", std::nullopt, artigo, 1, 10, 120, doc);
    entrada_lote(tx, t1, "Z", "2025-01-01", artigo, 1, 3, 90, doc);
    tx.executar("UPDATE lotes SET ativo = 0 WHERE lote = 'Z'");
    tx.commit();
  }
  std::vector<PorcaoLote> sair(double q, std::optional<std::string> lote = std::nullopt) {
    auto tx = db::iniciar_transacao(loja.pool());
    auto r = saida_lotes(tx, t2, artigo, 1, q, lote, doc);
    tx.commit();
    return r;
  }
  std::string erro_ao_sair(double q, std::string lote) {
    try {
      sair(q, lote);
    } catch (const Erro& e) {
      return e.mensagem();
    }
    return "";
  }
  Json quantidades() { return linhas("SELECT lote, quantidade FROM lotes WHERE artigo_id = ? ORDER BY lote"); }
};

TEST_F(StockLotes, SaidaPorValidade) {
  auto p = sair(7);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].lote, "B");
  EXPECT_EQ(p[0].quantidade, 4.0);
  EXPECT_EQ(p[0].custo, 110);
  EXPECT_EQ(p[0].validade, "2026-03-01");
  EXPECT_EQ(p[1].lote, "A");
  EXPECT_EQ(p[1].quantidade, 3.0);
  EXPECT_EQ(linhas("SELECT m.quantidade FROM lote_movimentos m JOIN lotes l ON l.id = m.lote_id "
                   "WHERE l.artigo_id = ? AND m.quantidade < 0 ORDER BY m.id"),
            Json::parse(R"([{"quantidade":-4.0},{"quantidade":-3.0}])"));
  EXPECT_EQ(linha("SELECT ultima_saida FROM lotes WHERE artigo_id = ? AND lote = 'A'")["ultima_saida"], t2);
  // Beyond what the batches hold: all of it is taken, without error; the
  // inactive batch is never drawn.
  p = sair(20);
  // A has 2 left and C 10, so 12 of the 20 asked for are covered. The shortfall shows only in the
  // sum of the portions, which a caller must compare with its request.
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].lote, "A");
  EXPECT_EQ(p[0].quantidade, 2.0);
  EXPECT_EQ(p[1].lote, "C");
  EXPECT_EQ(p[1].quantidade, 10.0);
  EXPECT_EQ(p[1].validade, std::nullopt);
  EXPECT_EQ(quantidades(), Json::parse(R"([{"lote":"A","quantidade":0.0},{"lote":"B","quantidade":0.0},)"
                                       R"({"lote":"C","quantidade":0.0},{"lote":"Z","quantidade":3.0}])"));
  invariantes_guardados();
}

TEST_F(StockLotes, SaidaDeLoteIndicado) {
  EXPECT_EQ(erro_ao_sair(6, "A"), "O lote A só tem 5 em stock.");
  EXPECT_EQ(erro_ao_sair(1, "Q"), "O lote Q não existe neste armazém.");
  // The excess is within tolerance, and the portion returned is cut to the 5 that A holds.
  auto p = sair(5.0000000001, "A");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].quantidade, 5.0);
  // A named inactive batch can still be drawn.
  EXPECT_EQ(sair(1, "Z").size(), 1u);
  invariantes_guardados();
}

TEST_F(StockLotes, EntradaNumLoteExistente) {
  auto entrar = [&](std::optional<std::string> validade, int64_t custo) {
    auto tx = db::iniciar_transacao(loja.pool());
    entrada_lote(tx, t2, "Z", validade, artigo, 1, 2, custo, doc);
    tx.commit();
    return linha("SELECT quantidade, validade, custo, ativo, ultima_entrada FROM lotes WHERE artigo_id = ? AND lote = 'Z'");
  };
  // No expiry and a cost of 0 leave the stored date and the 90 in place. The entry also makes the
  // inactive batch active again, with 3 + 2 = 5.
  EXPECT_EQ(entrar(std::nullopt, 0), Json({{"quantidade", 5.0}, {"validade", "2025-01-01"}, {"custo", 90},
                                           {"ativo", 1}, {"ultima_entrada", t2}}));
  // Given values replace the stored ones outright: the cost becomes 95 and is not averaged with
  // 90.
  EXPECT_EQ(entrar("2027-01-01", 95), Json({{"quantidade", 7.0}, {"validade", "2027-01-01"}, {"custo", 95},
                                           {"ativo", 1}, {"ultima_entrada", t2}}));
  invariantes_guardados();
}

}  // namespace
}  // namespace mercalo::servicos
