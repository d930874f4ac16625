/*
 * Checks a test store's stock calls: the list with its reservations, orders, paging and totals,
 * the journal of an article's movements, and the recalculation that compares stored figures with
 * the journals. Tests put movements, documents or inconsistent rows in the database and then read
 * the result through loja.chamar. The paging and totals tests share a larger generated catalogue
 * and one set of filters, and take the unlimited list as their reference.
 */
#include <gtest/gtest.h>

#include "apoio/catalogo_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "db/pool.h"
#include "services/catalogo/stock_movimentos.h"

namespace mercalo {
namespace {

// Leite has a minimum of 2 and an average cost of 150, which the expected values below rest on. S1
// does not control stock and must stay out of the lists.
class StockVistas : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  int64_t leite = 0, pao = 0, agua = 0;

  void SetUp() override {
    loja.entrar_como_admin();
    auto c = loja.pool().obter();
    c.executar("INSERT INTO armazens (id, nome) VALUES (2, 'Loja 2')");
    leite = teste::inserir_artigo(c, "L1", "Leite");
    pao = teste::inserir_artigo(c, "P1", "Pão");
    agua = teste::inserir_artigo(c, "A1", "Água");
    c.executar("UPDATE artigos SET qtd_minima = 2, custo_medio = 150 WHERE id = ?", {leite});
    teste::inserir_artigo(c, "S1", "Serviço");
    c.executar("UPDATE artigos SET controla_stock = 0 WHERE referencia = 'S1'");
  }
  void mover(int64_t artigo, int64_t armazem, double q, const std::string& data = "2025-03-07T10:00:00") {
    auto tx = db::iniciar_transacao(loja.pool());
    // No cost is passed, so custo_medio keeps the values set by SQL. Negative stock is allowed, so
    // an exit needs no earlier entry.
    servicos::movimentar_stock(tx, std::nullopt, "x", data, artigo, armazem, q, std::nullopt, true);
    tx.commit();
  }
  Json por_referencia(const Json& lista, const std::string& ref) {
    for (const auto& l : lista)
      if (l["referencia"] == ref) return l;
    return nullptr;
  }
};

TEST_F(StockVistas, ListarComReservasEEncomendas) {
  mover(leite, 1, 5);
  mover(leite, 2, 7);
  auto c = loja.pool().obter();
  // Only documents in state N count: NE as reserved, VNE as ordered. One without a warehouse
  // counts in both lists below, so warehouse 1 reserves 1 + 2 = 3 and warehouse 2 reserves 10 + 2
  // = 12. The rows of 100 have another state or type and would show at once if counted.
  const struct {
    const char* tipo;
    std::optional<int64_t> armazem;
    const char* estado;
    double q;
  } encomendas[] = {{"NE", 1, "N", 1}, {"NE", 2, "N", 10}, {"NE", std::nullopt, "N", 2},
                    {"NE", 1, "A", 100}, {"NE", 1, "F", 100}, {"VNE", 1, "N", 4}, {"FT", 1, "N", 100}};
  for (const auto& e : encomendas) teste::inserir_linha(c, teste::inserir_documento(c, e.tipo, e.armazem, e.estado), leite, e.q);

  Json lista = loja.chamar("stock.listar");
  std::vector<std::string> refs;
  for (const auto& l : lista) refs.push_back(l["referencia"]);
  // By description in byte order (an accented capital sorts last); the
  // service is left out.
  EXPECT_EQ(refs, (std::vector<std::string>{"L1", "P1", "A1"}));
  Json l = por_referencia(lista, "L1");
  EXPECT_EQ(l["quantidade"], 5.0);
  EXPECT_EQ(l["valor_custo"], 750);
  EXPECT_EQ(l["reservado"], 3.0);
  EXPECT_EQ(l["encomendado"], 4.0);
  // 5 in stock less 3 reserved; the 4 on order are not added.
  EXPECT_EQ(l["disponivel"], 2.0);
  EXPECT_EQ(l["ultima_entrada"], "2025-03-07T10:00:00");
  Json a = por_referencia(lista, "A1");
  // An article without a stock row still appears, with zero quantities but a null entry date.
  EXPECT_EQ(a["quantidade"], 0);
  EXPECT_EQ(a["valor_custo"], 0);
  EXPECT_EQ(a["reservado"], 0);
  EXPECT_EQ(a["ultima_entrada"], nullptr);

  Json l2 = por_referencia(loja.chamar("stock.listar", {{"armazem_id", 2}}), "L1");
  EXPECT_EQ(l2["quantidade"], 7.0);
  EXPECT_EQ(l2["reservado"], 12.0);
  EXPECT_EQ(l2["disponivel"], -5.0);

  // The search text is trimmed and matches inside the description: Leite holds "eit".
  EXPECT_EQ(loja.chamar("stock.listar", {{"q", "  eit "}}).size(), 1u);
  // At or below the minimum: Leite at 5 over 2 is not; Água and Pão (minimum 0, no row) are.
  mover(pao, 1, 0.5);
  Json abaixo = loja.chamar("stock.listar", {{"abaixo_minimo", true}});
  // Leite's available quantity is 2, equal to its minimum, yet it is absent: the stock of 5 is
  // what gets compared.
  ASSERT_EQ(abaixo.size(), 1u);
  EXPECT_EQ(abaixo[0]["referencia"], "A1");
  mover(leite, 1, -3);
  // Leite now stands at 5 - 3 = 2, equal to its minimum, and joins Água.
  EXPECT_EQ(loja.chamar("stock.listar", {{"abaixo_minimo", true}}).size(), 2u);
}

// 90 more articles, ten to a description (equal sort keys), "Artigo 0" …
// "Artigo 8": stock i in warehouse 1 for every other one, minimum 3, cost
// i × 10; every seventh reserved by an open customer order, every eleventh
// on order from a supplier.
void inserir_artigos_variados(teste::LojaDeTeste& loja) {
  auto c = loja.pool().obter();
  c.executar(
      "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 90) "
      "INSERT INTO artigos (referencia, descricao, taxa_iva_id, qtd_minima, custo_medio) "
      "SELECT 'R' || i, 'Artigo ' || (i % 9), 1, 3, i * 10 FROM s");
  // The quantity is read back out of the reference, R42 giving 42; odd articles get no stock row
  // at all.
  c.executar(
      "INSERT INTO stock (artigo_id, armazem_id, quantidade) "
      "SELECT id, 1, CAST(SUBSTR(referencia, 2) AS INTEGER) FROM artigos "
      "WHERE referencia LIKE 'R%' AND CAST(SUBSTR(referencia, 2) AS INTEGER) % 2 = 0");
  const int64_t ne = teste::inserir_documento(c, "NE", 1), vne = teste::inserir_documento(c, "VNE", 1);
  for (int i = 1; i <= 90; ++i) {
    const int64_t id = *c.inteiro("SELECT id FROM artigos WHERE referencia = ?", {"R" + std::to_string(i)});
    // Up to 90 there are 12 multiples of 7 and 8 of 11, the counts the totals test expects.
    if (i % 7 == 0) teste::inserir_linha(c, ne, id, 1);
    if (i % 11 == 0) teste::inserir_linha(c, vne, id, 2);
  }
}

std::vector<int64_t> ids_do_mapa(const Json& lista) {
  std::vector<int64_t> r;
  for (const auto& l : lista) r.push_back(l["id"]);
  return r;
}

// The second filter leaves ten rows that share one description, so only the id can order them. The
// last lists a warehouse that holds none of these articles.
const Json kFiltrosDeStock[] = {Json::object(), Json{{"q", "Artigo 4"}}, Json{{"abaixo_minimo", true}},
                                Json{{"armazem_id", 2}, {"q", "artigo"}}};

TEST_F(StockVistas, PaginasSeguidasDaoAListaInteiraSemFalhasNemRepetidos) {
  inserir_artigos_variados(loja);
  for (Json filtro : kFiltrosDeStock) {
    const Json inteira = loja.chamar("stock.listar", filtro);
    const std::vector<int64_t> todos = ids_do_mapa(inteira);
    // Ten rows or more make at least two pages of 7 and keep inteira[7] below within bounds.
    ASSERT_GT(todos.size(), 9u) << filtro;
    filtro["limite"] = 7;
    filtro["resumo"] = true;
    // With resumo the rows come wrapped in linhas; without it the call returns the bare array,
    // hence the erase before the next pages.
    Json pagina = loja.chamar("stock.listar", filtro)["linhas"];
    filtro.erase("resumo");
    std::vector<int64_t> juntas;
    while (true) {
      const auto daqui = ids_do_mapa(pagina);
      juntas.insert(juntas.end(), daqui.begin(), daqui.end());
      // A short page ends the walk. The minimum filter finds 49 rows, 7 full pages, so its eighth
      // page is empty, and stopping here keeps back() from being called on it.
      if (daqui.size() < 7) break;
      // The cursor is the description and id of the last row seen. The description alone would
      // skip or repeat rows when a page ends within a group of equal ones.
      filtro["apos"] = {{"descricao", pagina.back()["descricao"]}, {"id", daqui.back()}};
      pagina = loja.chamar("stock.listar", filtro);
    }
    EXPECT_EQ(juntas, todos) << filtro;
    // The rest of the list in one call, after a row whose description ten rows share.
    filtro["apos"] = {{"descricao", inteira[7]["descricao"]}, {"id", todos[7]}};
    // A limit of -1 means no limit; the result starts right after the cursor row, at index 8.
    filtro["limite"] = -1;
    EXPECT_EQ(ids_do_mapa(loja.chamar("stock.listar", filtro)), std::vector<int64_t>(todos.begin() + 8, todos.end())) << filtro;
  }
}

TEST_F(StockVistas, ResumoContaESomaOFiltroInteiroENaoSoAPagina) {
  inserir_artigos_variados(loja);
  for (Json filtro : kFiltrosDeStock) {
    const Json todos = loja.chamar("stock.listar", filtro);
    int64_t valor = 0, com_reserva = 0, com_encomenda = 0;
    for (const auto& l : todos) {
      valor += l["valor_custo"].get<int64_t>();
      com_reserva += l["reservado"].get<double>() != 0;
      com_encomenda += l["encomendado"].get<double>() != 0;
    }
    filtro["limite"] = 5;
    filtro["resumo"] = true;
    const Json r = loja.chamar("stock.listar", filtro);
    const std::vector<int64_t> ordem = ids_do_mapa(todos);
    EXPECT_EQ(ids_do_mapa(r["linhas"]), std::vector<int64_t>(ordem.begin(), ordem.begin() + 5)) << filtro;
    EXPECT_EQ(r["quantos"], todos.size()) << filtro;
    EXPECT_EQ(r["valor_custo"], valor) << filtro;
    EXPECT_EQ(r["com_reserva"], com_reserva) << filtro;
    EXPECT_EQ(r["com_encomenda"], com_encomenda) << filtro;
  }
  // The whole catalogue's figures worked out by hand: the even articles hold
  // i at cost i × 10, Leite holds 5 at 150.
  mover(leite, 1, 5);
  const Json r = loja.chamar("stock.listar", {{"limite", 3}, {"resumo", true}});
  // Leite gives 5 x 150 = 750. Each even i adds i x (i x 10): R2 adds 40, R90 adds 81000.
  int64_t valor = 750;
  for (int i = 2; i <= 90; i += 2) valor += i * i * 10;
  EXPECT_EQ(r["quantos"], 93);
  EXPECT_EQ(r["valor_custo"], valor);
  EXPECT_EQ(r["com_reserva"], 12);
  EXPECT_EQ(r["com_encomenda"], 8);
  // Nothing found: no rows, a count and totals of zero.
  EXPECT_EQ(loja.chamar("stock.listar", {{"q", "nenhum"}, {"resumo", true}}),
            Json::parse(R"({"linhas":[],"quantos":0,"valor_custo":0,"com_reserva":0,"com_encomenda":0})"));
}

TEST_F(StockVistas, MovimentosDoMaisRecente) {
  mover(leite, 1, 1, "2025-03-07T10:00:00");
  mover(leite, 2, 2, "2025-03-07T10:00:00");
  mover(leite, 1, 3, "2025-03-06T10:00:00");
  auto c = loja.pool().obter();
  const int64_t doc = teste::inserir_documento(c, "FR", 1);
  // Must run before Pão's 600 entries of quantity 1 below, which this condition would match as
  // well.
  c.executar("UPDATE movimentos_stock SET documento_id = ? WHERE quantidade = 1", {doc});

  Json m = loja.chamar("stock.movimentos", {{"artigo_id", leite}});
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0]["quantidade"], 2.0);  // same time: the later insertion first
  EXPECT_EQ(m[0]["armazem"], "Loja 2");
  EXPECT_EQ(m[0]["numero_doc"], nullptr);
  EXPECT_EQ(m[1]["numero_doc"], "FR T/1");
  EXPECT_EQ(m[2]["quantidade"], 3.0);
  EXPECT_EQ(loja.chamar("stock.movimentos", {{"artigo_id", leite}, {"armazem_id", 2}}).size(), 1u);

  for (int i = 0; i < 600; ++i) mover(pao, 1, 1, "2025-01-01T00:00:00");
  Json muitos = loja.chamar("stock.movimentos", {{"artigo_id", pao}});
  // The list stops at 500 rows and drops the oldest. All share one time, so the last inserted,
  // with balance 600, comes first.
  ASSERT_EQ(muitos.size(), 500u);
  EXPECT_EQ(muitos[0]["saldo"], 600.0);
  EXPECT_EQ(loja.erro("stock.movimentos", {{"armazem_id", 1}}), "Parâmetros inválidos: missing field `artigo_id`");
}

TEST_F(StockVistas, RecalcularRelataERepoe) {
  mover(leite, 1, 5);
  mover(leite, 1, -2);
  mover(pao, 1, 3);
  auto c = loja.pool().obter();
  // A stored 5 with no movement behind it: calculated 0.
  c.executar("INSERT INTO stock (artigo_id, armazem_id, quantidade) VALUES (?, 2, 5)", {agua});
  // The opposite case: a movement of 3 whose stock row is gone, reported as stored 0.
  c.executar("DELETE FROM stock WHERE artigo_id = ?", {pao});
  c.executar("UPDATE stock SET quantidade = 3.0000005 WHERE artigo_id = ?", {leite});  // within tolerance
  c.executar("UPDATE movimentos_stock SET saldo = 99 WHERE artigo_id = ? AND quantidade = 5", {leite});
  const int64_t doc = teste::inserir_documento(c, "ES", 1);
  // A batch's quantity should equal saldo_inicial plus its movements. L stores 4 against 10 + 0
  // and is reported; M stores 2 against 0 + 2 and is not.
  c.executar("INSERT INTO lotes (id, artigo_id, armazem_id, lote, quantidade, saldo_inicial) VALUES (1, ?, 1, 'L', 4, 10)",
             {leite});
  c.executar("INSERT INTO lotes (id, artigo_id, armazem_id, lote, quantidade, saldo_inicial) VALUES (2, ?, 1, 'M', 2, 0)",
             {leite});
  c.executar("INSERT INTO lote_movimentos (lote_id, documento_id, quantidade) VALUES (2, ?, 2)", {doc});

  const Json esperado_dif = Json::parse(
      R"([{"artigo_id":)" + std::to_string(pao) +
      R"(,"armazem_id":1,"referencia":"P1","descricao":"Pão","armazem":"Principal","gravado":0,"calculado":3.0},)"
      R"({"artigo_id":)" + std::to_string(agua) +
      R"(,"armazem_id":2,"referencia":"A1","descricao":"Água","armazem":"Loja 2","gravado":5.0,"calculado":0.0}])");
  const Json esperado_lotes =
      Json::parse(R"([{"id":1,"lote":"L","referencia":"L1","descricao":"Leite","gravado":4.0,"calculado":10.0}])");

  const int64_t auditoria = *c.inteiro("SELECT COUNT(*) FROM auditoria");
  // The trial run reports the same differences as the real one but corrects nothing: the wrong
  // balance of 99 stays and the audit log does not grow.
  Json r = loja.chamar("stock.recalcular", {{"aplicar", false}});
  EXPECT_EQ(r["diferencas"], esperado_dif);
  EXPECT_EQ(r["lotes"], esperado_lotes);
  EXPECT_EQ(r["aplicado"], false);
  EXPECT_EQ(r["saldos_corrigidos"], 0);
  EXPECT_EQ(*c.inteiro("SELECT COUNT(*) FROM auditoria"), auditoria);
  EXPECT_EQ(*c.real("SELECT saldo FROM movimentos_stock WHERE quantidade = 5"), 99.0);

  r = loja.chamar("stock.recalcular", {{"aplicar", true}});
  EXPECT_EQ(r["diferencas"], esperado_dif);
  EXPECT_EQ(r["aplicado"], true);
  EXPECT_EQ(r["saldos_corrigidos"], 1);
  EXPECT_EQ(*c.real("SELECT quantidade FROM stock WHERE artigo_id = ? AND armazem_id = 2", {agua}), 0.0);
  EXPECT_EQ(*c.real("SELECT quantidade FROM stock WHERE artigo_id = ? AND armazem_id = 1", {pao}), 3.0);
  // The 3.0000005 was too close to be reported, yet applying sets it to the exact sum of the
  // movements, 5 - 2 = 3.
  EXPECT_EQ(*c.real("SELECT quantidade FROM stock WHERE artigo_id = ?", {leite}), 3.0);
  EXPECT_EQ(*c.real("SELECT quantidade FROM lotes WHERE id = 1"), 10.0);
  EXPECT_EQ(*c.real("SELECT saldo FROM movimentos_stock WHERE quantidade = 5"), 5.0);
  // The text counts the reported differences, so Leite's small adjustment is not among the 2.
  EXPECT_EQ(*c.texto("SELECT detalhe FROM auditoria WHERE acao = 'RECALCULO_STOCK'"),
            "2 existência(s), 1 lote(s), 1 saldo(s) de movimentos");

  // On consistent tables it still runs and records zero counts.
  r = loja.chamar("stock.recalcular", {{"aplicar", true}});
  EXPECT_EQ(r["diferencas"], Json::array());
  EXPECT_EQ(r["saldos_corrigidos"], 0);
  EXPECT_EQ(*c.texto("SELECT detalhe FROM auditoria WHERE acao = 'RECALCULO_STOCK' ORDER BY id DESC"),
            "0 existência(s), 0 lote(s), 0 saldo(s) de movimentos");

  loja.entrar_com({"artigos.criar"});
  EXPECT_EQ(loja.erro("stock.recalcular"), "Sem permissão para esta operação.");
  loja.sair();
  // An artigo_id is passed so that a missing parameter cannot be the reason for the error.
  for (const char* m : {"stock.listar", "stock.movimentos", "stock.recalcular"})
    EXPECT_EQ(loja.erro(m, {{"artigo_id", 1}}), "Sessão inválida. Inicie sessão novamente.") << m;
}

}  // namespace
}  // namespace mercalo
