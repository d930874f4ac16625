// The nine analytics alerts, each at its boundary, and their fixed order.
#include <gtest/gtest.h>

#include "apoio/vendas_de_teste.h"
#include "core/texto.h"
#include "services/inteligencia/inteligencia.h"

namespace mercalo {
namespace {

using servicos::VendaDia;
using servicos::VendasDiarias;

// Dereferences the parse result unchecked, so it suits only valid ISO literals.
Data data_do_alerta(const std::string& texto) { return *ler_data_iso(texto); }

// Must name the same day as the clock given to the fixture below. The dates in the tests are
// counted back from it, so moving one without the other shifts every boundary.
const Data kHojeDosAlertas = data_do_alerta("2026-03-15");

// Keeps the order of the list, so a single comparison checks both which alerts fired and their
// sequence.
std::vector<std::string> tipos_dos_alertas(const Json& lista) {
  std::vector<std::string> r;
  for (const auto& a : lista) r.push_back(a["tipo"].get<std::string>());
  return r;
}

// Rows are written straight into the tables, which lets a test set up states such as a chosen
// closing time or a missing movement date. The daily series is passed in separately by correr:
// documents inserted here do not feed it, so the sales and margin alerts stay silent unless a test
// builds a series.
struct AlertasDeVendas : teste::LojaDeRelatorios {
  AlertasDeVendas() : LojaDeRelatorios("2026-03-15T12:00:00") {}
  Json correr(const VendasDiarias& serie = {}, std::optional<int64_t> armazem = std::nullopt) {
    return servicos::alertas(loja.estado(), armazem, serie, kHojeDosAlertas);
  }
  // A closed cash session of workstation 1 whose cash count differs from
  // what was expected by contado − inicial.
  void sessao_fechada(int64_t inicial, int64_t contado, const std::string& fechada_em) {
    auto c = loja.pool().obter();
    // The session opens at 08:00 on its closing day, taken from the first 10 characters, so
    // fechada_em must be a full ISO date and time.
    c.executar(
        "INSERT INTO caixa_sessoes (posto_id, utilizador_id, aberta_em, fechada_em, valor_inicial, valor_contado,"
        " estado) VALUES (1, 1, ?, ?, ?, ?, 'FECHADA')",
        {fechada_em.substr(0, 10) + "T08:00:00", fechada_em, inicial, contado});
  }
  // The VAT rate is simply the lowest id present, as the alerts under test do not depend on it. A
  // preco1 of 0 keeps an article out of the price-below-cost alert even when it has a cost.
  int64_t artigo(const std::string& ref, int64_t preco1, int64_t custo, int64_t custo_medio) {
    return loja.pool().obter().inserir(
        "INSERT INTO artigos (referencia, descricao, taxa_iva_id, preco1, custo, custo_medio)"
        " VALUES (?, ?, (SELECT MIN(id) FROM taxas_iva), ?, ?, ?)",
        {ref, "Artigo " + ref, preco1, custo, custo_medio});
  }
  // An empty entrada or saida is stored as NULL, meaning that no such movement is known.
  void stock(int64_t artigo_id, double quantidade, std::optional<std::string> entrada,
             std::optional<std::string> saida, int64_t armazem = 1) {
    loja.pool().obter().executar(
        "INSERT INTO stock (artigo_id, armazem_id, quantidade, ultima_entrada, ultima_saida) VALUES (?, ?, ?, ?, ?)",
        {artigo_id, armazem, quantidade, entrada, saida});
  }
  // The cost is per unit while liquido is for the whole line: 2 units at 100 sold for 150 lose 50.
  void linha(int64_t doc_id, std::optional<int64_t> artigo, double quantidade, int64_t liquido, int64_t custo) {
    auto c = loja.pool().obter();
    teste::inserir_linha(c, doc_id,
                         {.referencia = "L", .descricao = "Linha", .quantidade = quantidade, .liquido = liquido,
                          .artigo = artigo, .custo = custo});
  }
};

TEST_F(AlertasDeVendas, BaseVaziaNaoDaAlertas) { EXPECT_EQ(correr(), Json::array()); }

TEST_F(AlertasDeVendas, NoveAlertasNaOrdemFixa) {
  exec("INSERT INTO entidades (id, tipo, nome) VALUES (10, 'C', 'D10'), (11, 'C', 'D11'), (12, 'C', 'D12'),"
       " (13, 'C', 'D13'), (14, 'C', 'D14'), (15, 'C', 'D15'), (20, 'C', 'Ana'), (21, 'C', 'Rui');");
  // 1. Two lines of one article below cost from hoje − 7; one the day before.
  const int64_t pao = artigo("PAO", 0, 0, 0);
  // The losses in the window are 200 − 150 = 50 and 200 − 180 = 20. The line of 7 March would add
  // 190 if the window reached one day further back.
  for (const auto& [data, liquido] : std::vector<std::pair<std::string, int64_t>>{
           {"2026-03-08", 150}, {"2026-03-14", 180}, {"2026-03-07", 10}}) {
    linha(doc({.data = data, .total = liquido}), pao, 2, liquido, 100);
  }
  // 2. Differences −100000 and +100000 flagged, −99999 not, a week and a day ago not.
  sessao_fechada(100000, 0, "2026-03-14T20:00:00");
  sessao_fechada(0, 100000, "2026-03-13T20:00:00");
  // One unit below the limit, so this stays out although its date is in the window.
  sessao_fechada(99999, 0, "2026-03-12T20:00:00");
  sessao_fechada(500000, 0, "2026-03-07T20:00:00");
  // 3. Four cancellations this week, none before.
  for (int i = 0; i < 4; ++i) doc({.data = "2026-03-10", .total = 100, .estado = "A"});
  // 6. Below cost: custo_medio 0 judged on custo; a known average cost wins.
  const int64_t a = artigo("A", 100, 150, 0);
  // Its custo of 150 is above the price, but the average cost of 90 is known and lies below 100,
  // so it is not flagged.
  artigo("B", 100, 150, 90);
  const int64_t c = artigo("C", 100, 0, 120);
  // 7. Five debtors due more than 30 days ago; one due exactly 30 days ago.
  for (int i = 1; i <= 5; ++i)
    doc({.data = "2026-01-01", .total = 10 * i, .entidade = 9 + i, .entidade_nome = "D" + std::to_string(9 + i),
         .pendente = 10 * i});
  // The largest debt of all, so it would head the list if a debt due exactly 30 days ago counted.
  doc({.data = "2026-02-13", .total = 999, .entidade = 15, .entidade_nome = "D15", .pendente = 999});
  // 8. Ana bought every 10 days until 31 days ago, Rui until 30 days ago.
  for (const char* d : {"2026-01-23", "2026-02-02", "2026-02-12"})
    doc({.data = d, .total = 1000, .entidade = 20, .entidade_nome = "Ana"});
  // Same rhythm and amounts as Ana, shifted by one day, so only the length of the absence
  // separates the two customers.
  for (const char* d : {"2026-01-24", "2026-02-03", "2026-02-13"})
    doc({.data = d, .total = 1000, .entidade = 21, .entidade_nome = "Rui"});
  // 9. Idle stock: never moved, and last entry 91 days ago; one left 10 days ago.
  const int64_t x = artigo("X", 0, 0, 250);
  stock(x, 4, std::nullopt, std::nullopt);
  stock(artigo("Y", 0, 0, 100), 3, std::nullopt, "2026-03-05");
  // Worth 2 × 100 = 200; with X at 4 × 250 = 1000 the alert totals 1200.
  const int64_t z = artigo("Z", 0, 0, 100);
  stock(z, 2, "2025-12-14", std::nullopt);

  // 4. and 5. come from the series: a week at half its habitual figure, and
  // the margin down from 30.0 to 25.0 over ten documents.
  VendasDiarias s;
  s.primeira_venda = data_do_alerta("2025-01-01");
  // Days 8 to 35 back are exactly four weeks of 100 a day, so the habitual week is 2800 / 4 = 700.
  // The zeros after the total keep these days out of the margin.
  for (int k = 8; k <= 35; ++k) s.dias[somar_dias(kHojeDosAlertas, -k)] = {100, 0, 0, 0};
  // This day serves two alerts: 350 is half of 700, and 10000 net at a cost of 7500 over ten
  // documents gives the margin of 25.0.
  s.dias[somar_dias(kHojeDosAlertas, -1)] = {350, 10, 10000, 7500};
  s.dias[somar_dias(kHojeDosAlertas, -60)] = {0, 1, 10000, 7000};

  const Json r = correr(s);
  ASSERT_EQ(tipos_dos_alertas(r),
            (std::vector<std::string>{"abaixo_custo", "caixa_diferenca", "anulacoes", "vendas_quebra", "margem_queda",
                                      "preco_abaixo_custo", "devedores", "clientes_parados", "stock_parado"}));
  // The field count is the same for each alert, including those whose extra is null.
  for (const auto& a : r) EXPECT_EQ(a.size(), 7u) << a["tipo"];

  EXPECT_EQ(r[0], servicos::montar_alerta("abaixo_custo", "danger", 2, 70, "/relatorios?agrupar=artigo",
                                          Json{{{"nome", "Linha"}, {"valor", 70}, {"n", 2}}}, nullptr));
  // valor adds the sizes of the differences, so −100000 and +100000 make 200000 rather than
  // cancelling out; the items below keep their sign.
  EXPECT_EQ((Json{r[1]["n"], r[1]["valor"], r[1]["tom"]}), (Json{2, 200000, "danger"}));
  ASSERT_EQ(r[1]["itens"].size(), 2u);
  EXPECT_EQ((Json{r[1]["itens"][0]["valor"], r[1]["itens"][0]["quando"]}), (Json{-100000, "2026-03-14T20:00:00"}));
  EXPECT_EQ(r[1]["itens"][1]["valor"], 100000);
  EXPECT_TRUE(r[1]["itens"][0]["nome"].get<std::string>().starts_with("Posto#1 · "));
  // The alert's own valor stays 0; the cancelled amount, 4 × 100, appears only in the item.
  EXPECT_EQ((Json{r[2]["n"], r[2]["valor"], r[2]["extra"], r[2]["itens"][0]["n"], r[2]["itens"][0]["valor"]}),
            (Json{4, 0, {{"habitual", 0.0}}, 4, 400}));
  EXPECT_EQ(r[3], servicos::montar_alerta("vendas_quebra", "danger", 1, 350, "/relatorios?agrupar=dia", Json::array(),
                                          Json{{"habitual", 700}, {"variacao", -50}}));
  EXPECT_EQ(r[4], servicos::montar_alerta("margem_queda", "accent", 1, 2500, "/relatorios?agrupar=mes", Json::array(),
                                          Json{{"actual", 25.0}, {"anterior", 30.0}}));
  EXPECT_EQ(r[5]["n"], 2);
  EXPECT_EQ(r[5]["itens"], (Json{{{"id", a}, {"nome", "Artigo A"}, {"valor", 100}, {"custo", 150}},
                                 {{"id", c}, {"nome", "Artigo C"}, {"valor", 100}, {"custo", 120}}}));
  // All five debts are counted and summed, 10 + 20 + 30 + 40 + 50, but only the three largest are
  // listed.
  EXPECT_EQ((Json{r[6]["n"], r[6]["valor"], r[6]["itens"].size()}), (Json{5, 150, 3}));
  // No due date was given, so the 73 days run from the document date, 1 January.
  EXPECT_EQ(r[6]["itens"][0], (Json{{"id", 14}, {"nome", "D14"}, {"valor", 50}, {"dias", 73}}));
  EXPECT_EQ(r[6]["itens"][2]["valor"], 30);
  EXPECT_EQ(r[7], servicos::montar_alerta("clientes_parados", "neutral", 1, 3000, "/relatorios?agrupar=cliente",
                                          Json{{{"id", 20}, {"nome", "Ana"}, {"valor", 3000}, {"dias", 31},
                                                {"intervalo", 10}}},
                                          nullptr));
  EXPECT_EQ((Json{r[8]["n"], r[8]["valor"]}), (Json{2, 1200}));
  EXPECT_EQ(r[8]["itens"], (Json{{{"id", x}, {"nome", "Artigo X"}, {"valor", 1000}, {"quantidade", 4.0}},
                                 {{"id", z}, {"nome", "Artigo Z"}, {"valor", 200}, {"quantidade", 2.0}}}));
}

// The usual figure is the earlier count divided by 8 weeks. With 12 earlier cancellations it is
// 1.5, so 3 this week only equals the double and 4 exceeds it. With none before, 2 are still
// tolerated and 3 are not.
TEST_F(AlertasDeVendas, AnulacoesAcimaDoDobroDoHabitual) {
  struct Caso {
    int recentes;
    int anteriores;
    bool alerta;
  } casos[] = {{3, 12, false}, {4, 12, true}, {2, 0, false}, {3, 0, true}};
  for (const auto& c : casos) {
    exec("DELETE FROM documentos;");
    // Alternating dates put cancellations on both edges of the recent window, today and 7 days
    // ago.
    for (int i = 0; i < c.recentes; ++i) doc({.data = i % 2 ? "2026-03-08" : "2026-03-15", .estado = "A"});
    // Both edges of the earlier window, 8 and 63 days ago, which span 56 days.
    for (int i = 0; i < c.anteriores; ++i) doc({.data = i % 2 ? "2026-01-11" : "2026-03-07", .estado = "A"});
    doc({.data = "2026-01-10", .estado = "A"});  // hoje − 64: outside both windows
    // A cancelled credit note inside the recent window must not raise the count.
    doc({.tipo = "NC", .data = "2026-03-10", .estado = "A"});
    const Json r = correr();
    ASSERT_EQ(r.size(), c.alerta ? 1u : 0u) << c.recentes << "/" << c.anteriores;
    if (c.alerta) {
      EXPECT_EQ(r[0]["n"], c.recentes);
      // Multiples of 0.125 are exact in binary, so the doubles can be compared directly.
      EXPECT_EQ(r[0]["extra"]["habitual"], c.anteriores * 0.125);
    }
  }
}

// The tone follows the rounded variation: 351 of 700 is −49.9%, shown as −50 and already danger,
// while 355 gives −49 and stays accent. A first sale 34 days ago leaves the four base weeks
// incomplete, so even a week without sales raises nothing.
TEST_F(AlertasDeVendas, VendasAbaixoDoHabitual) {
  struct Caso {
    int primeira_ha;  // days before hoje
    int64_t semana;
    std::optional<std::string> tom;
    int64_t variacao;
  } casos[] = {
      {60, 532, std::nullopt, -24}, {60, 525, "accent", -25}, {60, 351, "danger", -50},
      {60, 355, "accent", -49},     {34, 0, std::nullopt, 0},  {35, 0, "danger", -100},
  };
  for (const auto& c : casos) {
    VendasDiarias s;
    s.primeira_venda = somar_dias(kHojeDosAlertas, -c.primeira_ha);
    for (int k = 8; k <= 35; ++k) s.dias[somar_dias(kHojeDosAlertas, -k)] = {100, 1, 0, 0};
    // The whole week's total sits on one day, since only the sum over the window matters.
    s.dias[somar_dias(kHojeDosAlertas, -3)] = {c.semana, 1, 0, 0};
    // Large enough to hide any drop if today were counted by mistake.
    s.dias[kHojeDosAlertas] = {100000, 1, 0, 0};  // today is left out
    const Json r = correr(s);
    if (!c.tom) {
      EXPECT_EQ(r, Json::array()) << c.semana << " " << c.primeira_ha;
      continue;
    }
    ASSERT_EQ(r.size(), 1u) << c.semana;
    EXPECT_EQ(r[0]["tom"], *c.tom) << c.semana;
    EXPECT_EQ(r[0]["extra"], (Json{{"habitual", 700}, {"variacao", c.variacao}})) << c.semana;
  }
}

// The first case falls by exactly 5.0 points, from 30.0 to 25.0, and fires. The second has the
// same fall but one document too few.
TEST_F(AlertasDeVendas, MargemEmQuedaComDezDocumentos) {
  struct Caso {
    int64_t docs;
    int64_t custo_anterior;
    bool alerta;
  } casos[] = {{10, 7000, true}, {9, 7000, false}, {10, 7010, false}};  // 29.9 → 25.0 is 4.9 points
  for (const auto& c : casos) {
    // Without primeira_venda the sales alert cannot fire, so the size of the result speaks for the
    // margin alone.
    VendasDiarias s;
    s.dias[somar_dias(kHojeDosAlertas, -30)] = {0, c.docs, 10000, 7500};
    s.dias[somar_dias(kHojeDosAlertas, -120)] = {0, 1, 10000, c.custo_anterior};
    // If today counted, its 50 documents would lift the 9-document case over the minimum.
    s.dias[kHojeDosAlertas] = {0, 50, 10000, 9900};  // today is in neither window
    EXPECT_EQ(correr(s).size(), c.alerta ? 1u : 0u) << c.docs << " " << c.custo_anterior;
  }
}

// The tolerated absence grows with the customer's rhythm, though not in proportion: 30 days for
// purchases 10 days apart, 50 days for purchases 20 days apart.
TEST_F(AlertasDeVendas, ClienteParadoSegundoOSeuIntervalo) {
  struct Caso {
    int intervalo;
    int ausencia;
    bool parado;
  } casos[] = {{10, 30, false}, {10, 31, true}, {20, 50, false}, {20, 51, true}};
  exec("INSERT INTO entidades (id, tipo, nome) VALUES (20, 'C', 'Ana');");
  for (const auto& c : casos) {
    exec("DELETE FROM documentos;");
    const Data ultima = somar_dias(kHojeDosAlertas, -c.ausencia);
    // Three purchases counted back from the last one: for 20 and 51 they fall 51, 71 and 91 days
    // ago.
    for (int k = 0; k < 3; ++k)
      doc({.data = data_iso(somar_dias(ultima, -k * c.intervalo)), .total = 10, .entidade = 20,
           .entidade_nome = "Ana"});
    const Json r = correr();
    ASSERT_EQ(r.size(), c.parado ? 1u : 0u) << c.intervalo << "/" << c.ausencia;
    if (c.parado) {
      EXPECT_EQ((Json{r[0]["itens"][0]["dias"], r[0]["itens"][0]["intervalo"]}), (Json{c.ausencia, c.intervalo}));
    }
  }
}

// The three idle articles of greatest value, equal values in article order,
// whatever the order the values come in and whatever plan the statistics
// choose: with those of a large catalogue the rows are grouped from the stock
// side, and a sort by value alone gave equal values the other way round.
TEST_F(AlertasDeVendas, StockParadoGuardaOsTresDeMaiorValorEmpatesPeloArtigo) {
  std::vector<int64_t> ids;
  // One unit of each, so the value equals the cost. The three articles worth 900 are tied and
  // stand apart at positions 1, 3 and 5.
  for (const int64_t custo : {500, 900, 500, 900, 700, 900}) {
    ids.push_back(artigo("P" + std::to_string(ids.size()), 0, 0, custo));
    stock(ids.back(), 1, std::nullopt, std::nullopt);
  }
  Json itens = Json::array();
  for (const size_t i : {1, 3, 5})
    itens.push_back({{"id", ids[i]}, {"nome", "Artigo P" + std::to_string(i)}, {"valor", 900}, {"quantidade", 1.0}});
  // The plain run has to come first, because the statistics stay in the database once written.
  for (const bool estatisticas : {false, true}) {
    // ANALYZE creates the statistics table, whose rows are then replaced with invented sizes; the
    // last ANALYZE makes SQLite load them into the planner.
    if (estatisticas)
      exec("ANALYZE; DELETE FROM sqlite_stat1; INSERT INTO sqlite_stat1 VALUES"
           " ('stock', 'sqlite_autoindex_stock_1', '100000 1 1'), ('artigos', NULL, '1000000');"
           " ANALYZE sqlite_schema;");
    const Json r = correr();
    ASSERT_EQ(tipos_dos_alertas(r), (std::vector<std::string>{"stock_parado"})) << estatisticas;
    // The count and the sum cover all six articles, 500 + 900 + 500 + 900 + 700 + 900 = 4400, not
    // just the three listed.
    EXPECT_EQ((Json{r[0]["n"], r[0]["valor"]}), (Json{6, 4400})) << estatisticas;
    EXPECT_EQ(r[0]["itens"], itens) << estatisticas;
  }
}

TEST_F(AlertasDeVendas, ArmazemRestringeDocumentosCaixaEStock) {
  exec("INSERT INTO armazens (id, nome) VALUES (2, 'Norte'); INSERT INTO postos (id, descricao, armazem_id)"
       " VALUES (2, 'Norte#1', 2);");
  sessao_fechada(0, 200000, "2026-03-14T20:00:00");  // workstation 1, warehouse 1
  // Outstanding since 1 January in warehouse 2, so it must show up there and be absent from
  // warehouse 1.
  doc({.data = "2026-01-01", .armazem = 2, .pendente = 5});
  stock(artigo("X", 0, 0, 10), 1, std::nullopt, std::nullopt, 1);
  // A cash session carries no warehouse of its own here and is placed by that of its workstation.
  EXPECT_EQ(tipos_dos_alertas(correr({}, 2)), (std::vector<std::string>{"devedores"}));
  EXPECT_EQ(tipos_dos_alertas(correr({}, 1)), (std::vector<std::string>{"caixa_diferenca", "stock_parado"}));
}

}  // namespace
}  // namespace mercalo
