// The daily sales series and its readings: day summary, month-end forecast,
// stock cover and cash flow.
#include <gtest/gtest.h>

#include "apoio/vendas_de_teste.h"
#include "core/texto.h"
#include "services/inteligencia/inteligencia.h"

namespace mercalo {
namespace {

using servicos::VendaDia;
using servicos::VendasDiarias;

// Unchecked like its counterpart for the alerts: the text must be a valid ISO date.
Data dia_de(const std::string& texto) { return *ler_data_iso(texto); }

// A series with `total` on every day from `de` to `ate`, first sale `primeira`.
VendasDiarias serie_constante(const std::string& primeira, const std::string& de, const std::string& ate,
                              int64_t total) {
  VendasDiarias s;
  s.primeira_venda = dia_de(primeira);
  // Both ends are included, and an end before the start gives an empty series. The first sale is
  // set on its own, so it may lie before the first filled day. Net and cost stay 0, which leaves
  // no margin to compute.
  for (Data d = dia_de(de); !(dia_de(ate) < d); d = somar_dias(d, 1)) s.dias[d] = VendaDia{total, 1, 0, 0};
  return s;
}

// Adds what the base fixture is not relied on to have: a second warehouse for the filters and two
// named customers for the documents to refer to.
struct AnaliseDeVendas : teste::LojaDeRelatorios {
  AnaliseDeVendas() : LojaDeRelatorios("2026-03-15T12:00:00") {
    exec("INSERT INTO armazens (id, nome) VALUES (2, 'Norte');"
         "INSERT INTO entidades (id, tipo, nome) VALUES (7, 'C', 'Ana'), (8, 'C', 'Rui');");
  }
  // An article that keeps stock, with `stock` units in warehouse 1.
  int64_t artigo(const std::string& ref, double stock) {
    // The stock row is written even for a quantity of 0 or below, so that an article out of stock
    // still has a row.
    auto c = loja.pool().obter();
    const int64_t id = c.inserir(
        "INSERT INTO artigos (referencia, descricao, taxa_iva_id) VALUES (?, ?, (SELECT MIN(id) FROM taxas_iva))",
        {ref, "Artigo " + ref});
    c.executar("INSERT INTO stock (artigo_id, armazem_id, quantidade) VALUES (?, 1, ?)", {id, stock});
    return id;
  }
  // A cost of 0 stands for an unknown cost: such a line counts in the day's total but not in its
  // net or cost.
  void linha(int64_t doc_id, std::optional<int64_t> artigo, double quantidade, int64_t liquido, int64_t custo = 0,
             const std::string& descricao = "X") {
    auto c = loja.pool().obter();
    teste::inserir_linha(c, doc_id,
                         {.referencia = descricao, .descricao = descricao, .quantidade = quantidade,
                          .liquido = liquido, .artigo = artigo, .custo = custo});
  }
};

// For 14 March the credit note is subtracted in each amount but counted as a document: total 1140
// − 114 = 1026, net 600 − 100 = 500, cost 2 × 200 − 70 = 330, and 2 documents.
TEST_F(AnaliseDeVendas, SerieComSinalCustoConhecidoEPrimeiraVendaForaDaJanela) {
  doc({.data = "2025-06-01", .total = 5});  // before the 121 days: only the first sale
  const int64_t a = doc({.data = "2026-03-14", .total = 1140, .liquido = 1000});
  linha(a, std::nullopt, 2, 600, 200);  // costed: 600 against 400
  linha(a, std::nullopt, 1, 400, 0);    // no cost: in total only
  const int64_t nc = doc({.tipo = "NC", .data = "2026-03-14", .total = 114, .liquido = 100});
  linha(nc, std::nullopt, 1, 100, 70);
  doc({.data = "2026-03-14", .total = 9999, .estado = "A"});
  // A purchase document, which must not enter the sales series.
  doc({.tipo = "FC", .data = "2026-03-14", .total = 777});
  doc({.data = "2026-03-13", .total = 30, .armazem = 2});
  doc({.data = "2025-11-14", .total = 8});  // hoje − 121: outside the series

  const Data hoje = dia_de("2026-03-15");
  const VendasDiarias s = servicos::vendas_diarias(std::nullopt, loja.pool(), hoje);
  EXPECT_EQ(s.primeira_venda, dia_de("2025-06-01"));
  const VendaDia v = servicos::venda_do_dia(s, dia_de("2026-03-14"));
  EXPECT_EQ((std::vector<int64_t>{v.total, v.docs, v.liquido, v.custo}), (std::vector<int64_t>{1026, 2, 500, 330}));
  // Only 13 and 14 March have entries; days without sales are absent rather than stored as zero.
  EXPECT_EQ(s.dias.size(), 2u);
  EXPECT_EQ(servicos::soma_periodo(s, dia_de("2026-03-13"), dia_de("2026-03-15")).total, 1056);
  // A range that ends before it starts sums to zero.
  EXPECT_EQ(servicos::soma_periodo(s, dia_de("2026-03-15"), dia_de("2026-03-13")).docs, 0);

  const VendasDiarias s2 = servicos::vendas_diarias(2, loja.pool(), hoje);
  // The first sale is that of the chosen warehouse, not the shop's earliest one in June.
  EXPECT_EQ(s2.primeira_venda, dia_de("2026-03-13"));
  EXPECT_EQ(servicos::soma_periodo(s2, somar_dias(hoje, -120), hoje).total, 30);
  // A warehouse that has never sold leaves the first sale unset, which other readings take as
  // having no history.
  EXPECT_FALSE(servicos::vendas_diarias(3, loja.pool(), hoje).primeira_venda);
}

TEST(NomeDoDiaDaSemana, ComecaAoDomingo) {
  const char* nomes[] = {"domingo",      "segunda-feira", "terça-feira", "quarta-feira",
                         "quinta-feira", "sexta-feira",   "sábado"};
  // 15 March 2026 is a Sunday, so seven days in a row from it pass through each name once.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(servicos::nome_dia_semana(somar_dias(dia_de("2026-03-15"), i)), nomes[i]);
}

// A day without an entry counts as 0 only from the first sale on, and the first sale's own day is
// included: starting on 1 March gives (100 + 300) / 2 = 200. With no sample left the result is
// empty, not 0.
TEST(HabitualDoDiaDaSemana, SoAmostrasDesdeAPrimeiraVenda) {
  // Sunday 15 March 2026; the same weekday 7, 14, 21 and 28 days before.
  VendasDiarias s;
  s.dias[dia_de("2026-03-08")] = {100, 1, 0, 0};
  s.dias[dia_de("2026-03-01")] = {300, 1, 0, 0};
  struct Caso {
    std::string primeira;
    std::optional<double> esperado;
  } casos[] = {
      {"2026-01-01", 100.0},  // four samples: 100, 300, 0, 0
      {"2026-03-05", 100.0},  // first sale 10 days earlier: the one sample 7 days before
      {"2026-03-01", 200.0},
      {"2026-03-09", std::nullopt},
  };
  for (const auto& c : casos) {
    s.primeira_venda = dia_de(c.primeira);
    EXPECT_EQ(servicos::media_dia_semana(s, dia_de("2026-03-15"), dia_de("2026-03-15"), 4), c.esperado) << c.primeira;
  }
  s.primeira_venda.reset();
  EXPECT_EQ(servicos::media_dia_semana(s, dia_de("2026-03-15"), dia_de("2026-03-15"), 4), std::nullopt);
}

// The ticket is the total divided by the documents and rounded, −1000 / 3 giving −333, and 0 when
// there are none. The variation is null unless the habitual figure is positive, and margin and
// profit are null without net sales, even if a cost is known.
TEST_F(AnaliseDeVendas, ResumoDoDiaTicketMargemEVariacao) {
  struct Caso {
    VendaDia v;
    int64_t habitual_semana;  // the same weekday's total in each of the four weeks before
    Json esperado;            // ticket, habitual, variacao, margem, lucro
  } casos[] = {
      {{-1000, 3, 0, 0}, 0, Json{-333, 0, nullptr, nullptr, nullptr}},
      {{10000, 4, 10000, 7500}, 8000, Json{2500, 8000, 25, 25.0, 2500}},
      {{7, 1, 3, 2}, 5, Json{7, 5, 40, 33.3, 1}},
      {{0, 0, 0, 5}, -100, Json{0, -100, nullptr, nullptr, nullptr}},
  };
  const Data dia = dia_de("2026-03-14");
  for (const auto& c : casos) {
    VendasDiarias s;
    s.primeira_venda = dia_de("2026-01-01");
    s.dias[dia] = c.v;
    for (int semana = 1; semana <= 4; ++semana) s.dias[somar_dias(dia, -7 * semana)] = {c.habitual_semana, 1, 0, 0};
    // No documents are inserted, so the figures checked here can only come from the series.
    const Json r = servicos::melhores_clientes_artigos(std::nullopt, loja.pool(), s, dia);
    EXPECT_EQ((Json{r["ticket"], r["habitual"], r["variacao"], r["margem"], r["lucro"]}), c.esperado) << c.v.total;
    EXPECT_EQ(r["dia"], "2026-03-14");
    EXPECT_EQ(r["dia_semana"], "sábado");
  }
}

// The best article is chosen by amount, not quantity: Arroz sold one unit for 9000 and beats Leite
// with three. The 9000 document of entity 1 does not compete for best customer, so Ana wins with
// 500 + 300 over two documents.
TEST_F(AnaliseDeVendas, ResumoDoDiaMelhorArtigoEMelhorCliente) {
  const int64_t a = doc({.data = "2026-03-14", .total = 500, .entidade = 7, .entidade_nome = "Ana"});
  linha(a, std::nullopt, 2, 500, 0, "Pão");
  const int64_t b = doc({.data = "2026-03-14", .total = 300, .entidade = 7, .entidade_nome = "Ana"});
  linha(b, std::nullopt, 3, 300, 0, "Leite");
  const int64_t cf = doc({.data = "2026-03-14", .total = 9000, .entidade = 1});
  linha(cf, std::nullopt, 1, 9000, 0, "Arroz");
  doc({.tipo = "NC", .data = "2026-03-14", .total = 900, .armazem = 2, .entidade = 8, .entidade_nome = "Rui"});
  const Data dia = dia_de("2026-03-14");
  const auto s = servicos::vendas_diarias(std::nullopt, loja.pool(), dia_de("2026-03-15"));
  const Json r = servicos::melhores_clientes_artigos(std::nullopt, loja.pool(), s, dia);
  EXPECT_EQ(r["top_artigo"], (Json{{"descricao", "Arroz"}, {"quantidade", 1.0}, {"total", 9000}}));
  EXPECT_EQ(r["melhor_cliente"], (Json{{"id", 7}, {"nome", "Ana"}, {"total", 800}, {"docs", 2}}));
  // Only the credit note's customer: its total is not positive.
  const Json so_nc = servicos::melhores_clientes_artigos(2, loja.pool(), s, dia);
  EXPECT_EQ(so_nc["melhor_cliente"], nullptr);
  // The credit note has no lines, so warehouse 2 has no article to name either.
  EXPECT_EQ(so_nc["top_artigo"], nullptr);
}

// With 100 on each day, 15 days sold plus 16 remaining days at the habitual 100 make 1500 + 1600 =
// 3100. Against a February of 2800 that is +10.7%, rounded to 11. Fewer than 14 days since the
// first sale give no forecast at all. The previous month is compared only if sales had begun by
// its first day: a start on 2 February leaves both fields null.
TEST(PrevisaoDoMes, Casos) {
  struct Caso {
    const char* nome;
    VendasDiarias serie;
    std::string hoje;
    Json esperado;  // vendas_ate_hoje, previsto, dias_restantes, mes_anterior, variacao; or null
  } casos[] = {
      {"primeira venda há 13 dias", serie_constante("2026-03-02", "2026-03-02", "2026-03-15", 100), "2026-03-15",
       nullptr},
      {"primeira venda há 14 dias", serie_constante("2026-03-01", "2026-03-01", "2026-03-15", 100), "2026-03-15",
       Json{1500, 3100, 16, nullptr, nullptr}},
      {"meio do mês", serie_constante("2026-01-01", "2026-01-01", "2026-03-15", 100), "2026-03-15",
       Json{1500, 3100, 16, 2800, 11}},
      {"último dia do mês", serie_constante("2026-01-01", "2026-02-01", "2026-03-31", 100), "2026-03-31",
       Json{3100, 3100, 0, 2800, 11}},
      {"Janeiro compara com Dezembro", serie_constante("2025-12-01", "2025-12-01", "2026-01-31", 100), "2026-01-31",
       Json{3100, 3100, 0, 3100, 0}},
      {"29 de Fevereiro de ano bissexto", serie_constante("2024-02-01", "2024-02-01", "2024-03-15", 100), "2024-03-15",
       Json{1500, 3100, 16, 2900, 7}},
      {"mês anterior incompleto", serie_constante("2024-02-02", "2024-02-02", "2024-03-15", 100), "2024-03-15",
       Json{1500, 3100, 16, nullptr, nullptr}},
  };
  for (auto& c : casos) {
    const Json r = servicos::previsao_mes(c.serie, dia_de(c.hoje));
    // For a null expectation the fields below must not be read, as there is no object.
    if (c.esperado.is_null()) {
      EXPECT_EQ(r, nullptr) << c.nome;
      continue;
    }
    EXPECT_EQ((Json{r["vendas_ate_hoje"], r["previsto"], r["dias_restantes"], r["mes_anterior"], r["variacao"]}),
              c.esperado)
        << c.nome;
  }
}

TEST(PrevisaoDoMes, HojeSoSobeAteAoHabitual) {
  // Last day of the month, habitual 100: today below it is raised to it,
  // today above it adds nothing more.
  for (const auto& [hoje_total, previsto] : std::vector<std::pair<int64_t, int64_t>>{{40, 3100}, {250, 3250}}) {
    VendasDiarias s = serie_constante("2026-01-01", "2026-02-01", "2026-03-31", 100);
    // Changes only the total of the last day; the 30 days before it still sum to 3000.
    s.dias[dia_de("2026-03-31")].total = hoje_total;
    const Json r = servicos::previsao_mes(s, dia_de("2026-03-31"));
    EXPECT_EQ(r["previsto"], previsto) << hoje_total;
    // The sales so far stay as they are, 3040 in the first case, even though the forecast is
    // raised to 3100.
    EXPECT_EQ(r["vendas_ate_hoje"], 3000 + hoje_total);
  }
}

// 30 units over the 30-day window make 1.0 a day, so 5 in stock last 5 days. Three more on order
// bring that to 8, which is no longer listed. Negative stock gives 0 days, not −2, while the stock
// field still shows the real quantity.
TEST_F(AnaliseDeVendas, CoberturaDeStock) {
  struct Caso {
    double stock;
    double encomendado;
    std::optional<int64_t> dias;  // none: not listed
  } casos[] = {{10, 0, std::nullopt}, {5, 0, 5}, {5, 3, std::nullopt}, {-2, 0, 0}};
  const Data hoje = dia_de("2026-03-15");
  VendasDiarias s;
  s.primeira_venda = somar_dias(hoje, -200);  // window 30
  for (const auto& c : casos) {
    // Rows that refer to others go first, lines before documents and stock before articles, so no
    // reference is left dangling.
    exec("DELETE FROM documento_linhas; DELETE FROM documentos; DELETE FROM stock; DELETE FROM artigos;");
    const int64_t art = artigo("A", c.stock);
    const int64_t venda = doc({.data = "2026-02-20", .total = 3000});
    linha(venda, art, 30, 3000);
    const int64_t hoje_doc = doc({.data = "2026-03-15", .total = 100});  // today is left out
    // If today counted, these 50 units would push the daily average well above 1.0.
    linha(hoje_doc, art, 50, 100);
    // The order is older than the sales window and still counts.
    if (c.encomendado > 0) linha(doc({.tipo = "VNE", .data = "2026-01-01"}), art, c.encomendado, 0);
    const Json r = servicos::cobertura_stock(std::nullopt, loja.pool(), s, hoje);
    if (!c.dias) {
      EXPECT_EQ(r, (Json{{"artigos", Json::array()}, {"n", 0}})) << c.stock;
      continue;
    }
    ASSERT_EQ(r["n"], 1) << c.stock;
    EXPECT_EQ(r["artigos"][0]["dias"], *c.dias);
    EXPECT_EQ(r["artigos"][0]["media_diaria"], 1.0);
    EXPECT_EQ(r["artigos"][0]["stock"], c.stock);
  }
}

TEST_F(AnaliseDeVendas, CoberturaJanelaEOrdem) {
  const Data hoje = dia_de("2026-03-15");
  VendasDiarias s;
  // Without a first sale there is no window to average over, so the answer is empty.
  EXPECT_EQ(servicos::cobertura_stock(std::nullopt, loja.pool(), s, hoje), (Json{{"artigos", Json::array()}, {"n", 0}}));
  // Eight articles, six out of stock, sold 14 to 21 units two days ago.
  for (int i = 0; i < 8; ++i) {
    // R0 and R1 get 3 units and the others none, while sales rise with the index, so R7 sells
    // fastest.
    const int64_t art = artigo("R" + std::to_string(i), i < 2 ? 3 : 0);
    linha(doc({.data = "2026-03-13", .total = 10}), art, 14 + i, 10);
  }
  for (int dias_de_negocio : {3, 200}) {  // window 7 (raised from 3) and 30 (lowered from 200)
    s.primeira_venda = somar_dias(hoje, -dias_de_negocio);
    const Json r = servicos::cobertura_stock(std::nullopt, loja.pool(), s, hoje);
    // n counts all the articles running short, while the list stops at six. The six without stock,
    // R7 down to R2, fill it and push R0 and R1 out.
    EXPECT_EQ(r["n"], 8);
    ASSERT_EQ(r["artigos"].size(), 6u);
    // dias 0 first, fastest sellers first; the two with stock last.
    EXPECT_EQ(r["artigos"][0]["referencia"], "R7");
    EXPECT_EQ(r["artigos"][5]["referencia"], "R2");
    // R7 sold 21 units: 21 / 7 = 3.0 a day in the short window and 21 / 30 = 0.7 in the long one.
    if (dias_de_negocio == 3) EXPECT_EQ(r["artigos"][0]["media_diaria"], 3.0);
    else EXPECT_EQ(r["artigos"][0]["media_diaria"], 0.7);
  }
  // With window 7 the two stocked articles last 2 days: the faster one first.
  s.primeira_venda = somar_dias(hoje, -3);
  // R0 lasts 5 / (14 / 7) = 2.5 days and R1 5 / (15 / 7) = 2.3. Both are cut to 2, so the tie is
  // settled by the speed of sale. The others, with 100 units, last too long to be listed.
  exec("UPDATE stock SET quantidade = CASE WHEN artigo_id IN (SELECT id FROM artigos WHERE referencia IN ('R0','R1'))"
       " THEN 5 ELSE 100 END;");
  const Json r = servicos::cobertura_stock(std::nullopt, loja.pool(), s, hoje);
  ASSERT_EQ(r["n"], 2);
  EXPECT_EQ(r["artigos"][0]["referencia"], "R1");
  EXPECT_EQ(r["artigos"][0]["dias"], 2);
  EXPECT_EQ(r["artigos"][1]["referencia"], "R0");
}

// The amounts are powers of two, so each sum tells exactly which documents went into it.
TEST_F(AnaliseDeVendas, TesourariaDosProximos30Dias) {
  doc({.data = "2026-03-10", .pendente = 1, .vencimento = "2026-04-14"});        // hoje + 30: counted
  doc({.data = "2026-03-10", .pendente = 2, .vencimento = "2026-04-15"});        // hoje + 31: not
  // Without a due date the document's own date applies, and a debt due today is still upcoming,
  // not overdue.
  doc({.data = "2026-03-15", .pendente = 4});                                     // due today
  doc({.data = "2026-03-14", .pendente = 8});                                     // overdue
  doc({.data = "2026-03-14", .estado = "A", .pendente = 16});                     // cancelled
  doc({.tipo = "FC", .data = "2026-03-15", .pendente = 32, .vencimento = "2026-03-20"});
  doc({.tipo = "FC", .data = "2026-03-01", .pendente = 64});
  doc({.data = "2026-03-14", .armazem = 2, .pendente = 128});
  const Data hoje = dia_de("2026-03-15");
  // Coming in are 1 + 4 = 5, with 8 + 128 = 136 overdue. The balance is 5 − 32 = −27: overdue
  // amounts are shown but left out of it.
  EXPECT_EQ(servicos::previsao_tesouraria(std::nullopt, loja.pool(), hoje),
            (Json{{"entra", 5}, {"entra_atraso", 136}, {"sai", 32}, {"sai_atraso", 64}, {"saldo", -27}}));
  // The only document of warehouse 2 is overdue, so its balance is 0 despite the 128 owed.
  EXPECT_EQ(servicos::previsao_tesouraria(2, loja.pool(), hoje),
            (Json{{"entra", 0}, {"entra_atraso", 128}, {"sai", 0}, {"sai_atraso", 0}, {"saldo", 0}}));
}

}  // namespace
}  // namespace mercalo
