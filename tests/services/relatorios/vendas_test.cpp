// relatorios.vendas and relatorios.sintese through the call frame.
#include <gtest/gtest.h>

#include "apoio/vendas_de_teste.h"
#include "db/config.h"

namespace mercalo {
namespace {

using teste::DocDeTeste;
using teste::LinhaDeTeste;

struct RelatorioVendas : teste::LojaDeRelatorios {
  RelatorioVendas() : LojaDeRelatorios("2026-05-10T09:00:00") {}
  // extra is merged over the defaults, so a test can replace "de" or "ate" as well as add filters.
  // The default period is March 2026, which is already past for the fixture's clock.
  Json vendas(const std::string& agrupar, Json extra = Json::object()) {
    Json p = {{"de", "2026-03-01"}, {"ate", "2026-03-31"}, {"agrupar", agrupar}};
    p.update(extra);
    return loja.chamar("relatorios.vendas", p);
  }
};

// The helper's documents fall on 2 March 2026 unless given a date, so all four share one day. Only
// the FT and the NC count: 1000000 - 250000 = 750000 over two documents, with the credit note
// adding to the count while it lowers the total.
TEST_F(RelatorioVendas, NotaDeCreditoDescontaNoDia) {
  doc({.tipo = "FT", .total = 1000000});
  doc({.tipo = "NC", .total = 250000});
  doc({.tipo = "FT", .total = 777, .estado = "A"});
  doc({.tipo = "PP", .total = 555});
  const Json r = vendas("dia");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["chave"], "2026-03-02");
  EXPECT_EQ(r[0]["docs"], 2);
  EXPECT_EQ(r[0]["total"], 750000);
  EXPECT_EQ(vendas("dia", {{"de", "2026-04-01"}}), Json::array());  // de after ate
  // An explicit null channel means the same as leaving it out.
  EXPECT_EQ(vendas("dia", {{"canal", nullptr}})[0]["total"], 750000);
}

TEST_F(RelatorioVendas, RecusaAgrupamentoECanalDesconhecidos) {
  const std::string canal = "Canal inválido: use «api» ou «balcao».";
  struct Caso {
    Json params;
    std::string erro;
  } casos[] = {
      {{{"agrupar", "Mes"}}, "Agrupamento inválido."},
      {{{"agrupar", "semana"}}, "Agrupamento inválido."},
      {{{"agrupar", ""}}, "Agrupamento inválido."},
      {{{"agrupar", "dia"}, {"canal", "API"}}, canal},
      {{{"agrupar", "Mes"}, {"canal", ""}}, canal},  // the channel is checked first
  };
  for (const auto& c : casos) {
    Json p = {{"de", "2026-03-01"}, {"ate", "2026-03-31"}};
    // The dates stay valid in each case, so the refusal can come only from the grouping or the
    // channel.
    p.update(c.params);
    EXPECT_EQ(loja.erro("relatorios.vendas", p), c.erro) << p.dump();
  }
  // "ate" is missing. Only the start of the message is checked: rfind with position 0 returns 0
  // exactly when the text begins with the prefix.
  EXPECT_EQ(loja.erro("relatorios.vendas", {{"de", "2026-03-01"}, {"agrupar", "dia"}}).rfind("Parâmetros inválidos: ", 0),
            0u);
  loja.entrar_com({"dashboard"});
  // The dates are not dates either, but the permission is refused before they matter.
  EXPECT_EQ(loja.erro("relatorios.vendas", {{"de", "a"}, {"ate", "b"}, {"agrupar", "dia"}}),
            "Sem permissão para esta operação.");
}

TEST_F(RelatorioVendas, CanalSeparaApiDoBalcao) {
  doc({.total = 100});
  // A document belongs to the API channel when it carries a key id, and to the counter when it has
  // none. The two parts, 40 and 100, add up to the 140 seen without a channel.
  doc({.total = 40, .api_chave = 9});
  EXPECT_EQ(vendas("mes", {{"canal", "api"}})[0]["total"], 40);
  EXPECT_EQ(vendas("mes", {{"canal", "balcao"}})[0]["total"], 100);
  EXPECT_EQ(vendas("mes")[0]["total"], 140);
}

TEST_F(RelatorioVendas, IrtGrupoCUsaATaxaGuardadaOuSeisEMeio) {
  // The taxable net is 1200000 - 200000 = 1000000, so each rate reads straight off the result:
  // 6.5% gives 65000 and 7% gives 70000.
  doc({.total = 1368000, .liquido = 1200000, .iva = 168000});
  doc({.tipo = "NC", .total = 228000, .liquido = 200000, .iva = 28000});
  doc({.total = 500000, .importado = 1});  // imported history: counted by "mes", not by "irt_c"
  struct Caso {
    // The stored text must be a plain number from 0 to 100 with a decimal point. A comma, a
    // leading space, letters or a value out of range fall back to 6.5 without an error. A stored 0
    // is a real rate and gives no tax; it is not taken for a missing one.
    std::optional<std::string> guardada;
    int64_t irt;
  } casos[] = {{std::nullopt, 65000}, {"7,5", 65000}, {"150", 65000}, {"abc", 65000}, {" 7", 65000},
               {"-1", 65000},         {"7", 70000},    {"7.5", 75000},  {"0", 0},       {"100", 1000000}};
  for (const auto& c : casos) {
    auto con = loja.pool().obter();
    // Removing the row first keeps the rate of the previous case from leaking into this one, and
    // leaves the key absent in the case without a rate.
    con.executar("DELETE FROM config WHERE chave = 'irt.grupo_c_taxa'");
    if (c.guardada) db::gravar_config(con, "irt.grupo_c_taxa", *c.guardada);
    const Json r = vendas("irt_c");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]["liquido"], 1000000);
    EXPECT_EQ(r[0]["irt"], c.irt) << c.guardada.value_or("(sem taxa)");
  }
  // Here the imported 500000 does count, on top of the 1000000 above.
  EXPECT_EQ(vendas("mes")[0]["liquido"], 1500000);
}

TEST_F(RelatorioVendas, UtilizadorDeUmArmazemSoVeEsseArmazem) {
  exec("INSERT INTO armazens (id, nome) VALUES (2, 'Norte'), (3, 'Sul')");
  doc({.total = 200, .armazem = 2});
  doc({.total = 300, .armazem = 3});
  // A user bound to no warehouse may choose one, or see them all together, 200 + 300.
  EXPECT_EQ(vendas("mes", {{"armazem_id", 3}})[0]["total"], 300);
  EXPECT_EQ(vendas("mes")[0]["total"], 500);
  prender_ao_armazem(2);
  // Once the session is bound to warehouse 2, asking for 3 gives the figures of 2: the session's
  // warehouse wins over the parameter, and no error is raised.
  EXPECT_EQ(vendas("mes", {{"armazem_id", 3}})[0]["total"], 200);
  EXPECT_EQ(vendas("mes")[0]["total"], 200);
}

// One small period read nineteen ways: labels, columns and order of each.
TEST_F(RelatorioVendas, DezanoveAgrupamentos) {
  const std::string d1 = "2026-03-02", d2 = "2026-03-03";
  int64_t arroz = 0, livro = 0;
  {
    auto c = loja.pool().obter();
    c.executar("INSERT INTO armazens (id, nome) VALUES (2, 'Loja Norte')");
    c.executar("INSERT INTO postos (id, descricao, armazem_id) VALUES (2, 'Caixa 2', 2)");
    const int64_t vera = c.inserir("INSERT INTO funcionarios (nome) VALUES ('Vera')");
    arroz = c.inserir("INSERT INTO artigos (referencia, descricao, familia_id, taxa_iva_id) VALUES ('ARZ', 'Arroz', 1, 1)");
    livro = c.inserir("INSERT INTO artigos (referencia, descricao, taxa_iva_id) VALUES ('LVR', 'Livro', 2)");
    // An invoice with two tax rates: 2000 at 14% gives 280 and 1000 exempt gives 0, which adds up
    // to the header's 3000 and 280. The groupings by document and by line must therefore agree.
    const int64_t f1 = teste::inserir_doc(c, {.data = d1, .total = 3280, .liquido = 3000, .iva = 280, .entidade_nome = "Ana",
                                               .entidade_nif = "500", .vendedor = vera});
    // The last value is the cost of one unit: 2 * 600 leaves a profit of 800 here, and the credit
    // note below takes back 400.
    teste::inserir_linha(c, f1, {"ARZ", "Arroz", 2, 2000, 280, 14, std::nullopt, arroz, 600});
    teste::inserir_linha(c, f1, {"LVR", "Livro", 1, 1000, 0, 0, "Isento art. 12.º", livro, 0});
    teste::inserir_pagamento(c, f1, "NU", 3280);
    const int64_t nc = teste::inserir_doc(c, {.tipo = "NC", .data = d2, .total = 1140, .liquido = 1000, .iva = 140,
                                              .armazem = 2, .posto = 2, .entidade_nome = "Ana", .entidade_nif = "500"});
    teste::inserir_linha(c, nc, {"ARZ", "Arroz", 1, 1000, 140, 14, std::nullopt, arroz, 600});
    // No warehouse, workstation, seller or named customer: this document produces the "Sem
    // armazém", "Sem posto" and similar labels.
    const int64_t fr = teste::inserir_doc(
        c, {.tipo = "FR", .data = d2, .total = 570, .liquido = 500, .iva = 70, .armazem = std::nullopt, .posto = std::nullopt});
    // A line without an article id: it is grouped by its own reference and description, and falls
    // under "(sem família)".
    teste::inserir_linha(c, fr, {"X", "Serviço", 1, 500, 70, 14});
    teste::inserir_pagamento(c, fr, "MB", 570);
    // Cancelled, but given a line and a payment, so that it would show in the groupings by
    // document, by line and by payment if one of them forgot the state.
    const int64_t anulada = teste::inserir_doc(c, {.data = d1, .total = 99999, .estado = "A"});
    teste::inserir_linha(c, anulada, {"ARZ", "Arroz", 50, 99999, 0});
    teste::inserir_pagamento(c, anulada, "NU", 99999);
    teste::inserir_doc(c, {.tipo = "PP", .data = d1, .total = 5000});
    // The receipt is no sale and is missing from the other groupings, but its payment is money
    // received: "pagamento" has 3280 + 800 = 4080 in cash over two documents.
    const int64_t rc = teste::inserir_doc(c, {.tipo = "RC", .data = d2, .total = 800});
    teste::inserir_pagamento(c, rc, "NU", 800);
  }
  const Json nulo = nullptr;
  // These helpers build the exact set of columns of a row. The comparison covers whole objects, so
  // a missing or extra column fails the test as much as a wrong amount.
  auto doc = [](Json chave, int64_t docs, int64_t liquido, int64_t iva, int64_t total) {
    return Json{{"chave", chave}, {"docs", docs}, {"liquido", liquido}, {"iva", iva}, {"total", total}};
  };
  auto lin = [](Json chave, double q, int64_t liquido, int64_t iva, int64_t total) {
    return Json{{"chave", chave}, {"quantidade", q}, {"liquido", liquido}, {"iva", iva}, {"total", total}};
  };
  // Adds the columns that only some groupings have; o is taken by value, so the row passed in is
  // not changed.
  auto mais = [](Json o, const Json& extra) {
    o.update(extra);
    return o;
  };
  // The exemption reason is part of the label, so exempt sales with different reasons would read
  // as different rows.
  const std::string iva14 = "IVA 14.0%", iva0 = "IVA 0.0% — Isento art. 12.º";
  struct Caso {
    std::string agrupar;
    // The row order is checked too. Customers, warehouses and articles come by falling total,
    // negative ones last; "mes_armazem" and "mes_posto" put the row without a warehouse or
    // workstation first and then go by name; "documento" goes by date. The credit note is negative
    // throughout: day two is 500 - 1000 = -500 net. In "irt_c" the tax is 6.5% of 2500 = 162.5,
    // rounded to 163.
    Json esperado;
  } casos[] = {
      {"dia", {doc(d1, 1, 3000, 280, 3280), doc(d2, 2, -500, -70, -570)}},
      {"mes", {doc("2026-03", 3, 2500, 210, 2710)}},
      {"irt_c", {mais(doc("2026-03", 3, 2500, 210, 2710), {{"irt", 163}})}},
      {"cliente", {doc("Ana (500)", 2, 2000, 140, 2140), doc("Consumidor Final (999999999)", 1, 500, 70, 570)}},
      {"vendedor", {doc("Vera", 1, 3000, 280, 3280), doc("(sem vendedor)", 2, -500, -70, -570)}},
      {"operador", {doc("Administrador", 3, 2500, 210, 2710)}},
      {"armazem",
       {mais(doc("Principal", 1, 3000, 280, 3280), {{"armazem_id", 1}}),
        mais(doc("Sem armazém", 1, 500, 70, 570), {{"armazem_id", nulo}}),
        mais(doc("Loja Norte", 1, -1000, -140, -1140), {{"armazem_id", 2}})}},
      {"posto", {doc("Posto#1", 1, 3000, 280, 3280), doc("Sem posto", 1, 500, 70, 570), doc("Caixa 2", 1, -1000, -140, -1140)}},
      {"mes_armazem",
       {mais(doc("2026-03 · Sem armazém", 1, 500, 70, 570), {{"mes", "2026-03"}, {"armazem_id", nulo}, {"armazem", nulo}}),
        mais(doc("2026-03 · Loja Norte", 1, -1000, -140, -1140),
             {{"mes", "2026-03"}, {"armazem_id", 2}, {"armazem", "Loja Norte"}}),
        mais(doc("2026-03 · Principal", 1, 3000, 280, 3280),
             {{"mes", "2026-03"}, {"armazem_id", 1}, {"armazem", "Principal"}})}},
      {"mes_posto",
       {mais(doc("2026-03 · Sem posto", 1, 500, 70, 570), {{"mes", "2026-03"}, {"posto_id", nulo}, {"posto", nulo}}),
        mais(doc("2026-03 · Caixa 2", 1, -1000, -140, -1140), {{"mes", "2026-03"}, {"posto_id", 2}, {"posto", "Caixa 2"}}),
        mais(doc("2026-03 · Posto#1", 1, 3000, 280, 3280), {{"mes", "2026-03"}, {"posto_id", 1}, {"posto", "Posto#1"}})}},
      {"artigo",
       {mais(lin("ARZ — Arroz", 1, 1000, 140, 1140), {{"artigo_id", arroz}, {"referencia", "ARZ"}, {"lucro", 400}}),
        mais(lin("LVR — Livro", 1, 1000, 0, 1000), {{"artigo_id", livro}, {"referencia", "LVR"}, {"lucro", 1000}}),
        mais(lin("X — Serviço", 1, 500, 70, 570), {{"artigo_id", nulo}, {"referencia", "X"}, {"lucro", 500}})}},
      {"familia", {lin("(sem família)", 2, 1500, 70, 1570), lin("Geral", 1, 1000, 140, 1140)}},
      {"iva",
       {Json{{"chave", iva14}, {"liquido", 1500}, {"iva", 210}, {"total", 1710}},
        Json{{"chave", iva0}, {"liquido", 1000}, {"iva", 0}, {"total", 1000}}}},
      {"iva_dia",
       {doc(d1 + "  ·  " + iva14, 1, 2000, 280, 2280), doc(d1 + "  ·  " + iva0, 1, 1000, 0, 1000),
        doc(d2 + "  ·  " + iva14, 2, -500, -70, -570)}},
      {"iva_familia",
       {lin("(sem família)  ·  " + iva14, 1, 500, 70, 570), lin("(sem família)  ·  " + iva0, 1, 1000, 0, 1000),
        lin("Geral  ·  " + iva14, 1, 1000, 140, 1140)}},
      {"documento",
       {lin(d1 + "  FT T/1 · Ana · Administrador", 3, 3000, 280, 3280),
        lin(d2 + "  NC T/2 · Ana · Administrador", -1, -1000, -140, -1140),
        lin(d2 + "  FR T/3 · Consumidor Final · Administrador", 1, 500, 70, 570)}},
      {"artigo_entidade",
       {lin("Ana · Arroz", 1, 1000, 140, 1140), lin("Ana · Livro", 1, 1000, 0, 1000),
        lin("Consumidor Final · Serviço", 1, 500, 70, 570)}},
      {"artigo_operador",
       {lin("Administrador · Arroz", 1, 1000, 140, 1140), lin("Administrador · Livro", 1, 1000, 0, 1000),
        lin("Administrador · Serviço", 1, 500, 70, 570)}},
      {"pagamento",
       {Json{{"chave", "Numerário"}, {"docs", 2}, {"total", 4080}},
        Json{{"chave", "Multicaixa (TPA)"}, {"docs", 1}, {"total", 570}}}},
  };
  // Keeps the table in step with the test's name when a grouping is added or removed.
  ASSERT_EQ(std::size(casos), 19u);
  for (const auto& c : casos) EXPECT_EQ(vendas(c.agrupar), c.esperado) << c.agrupar;
}

// Seven articles sold to four customers, with equal totals among them: the
// first rows of a grouping and the remainder row add up, to the cêntimo and
// to the quantity, to the whole answer, and a cut inside a run of equal
// totals falls in the grouping's own order every time.
TEST_F(RelatorioVendas, PrimeirasLinhasERestantesSomamOTodo) {
  {
    auto c = loja.pool().obter();
    struct Venda {
      const char* cliente;
      const char* referencia;
      // The quantities are halves and quarters, which a double holds exactly, so the sums below
      // can be compared with plain equality. Other fractions, such as 0.1, could fail on rounding
      // alone.
      double quantidade;
      int64_t liquido, iva, custo;
    } vendas[] = {{"Zita", "E", 0.5, 500, 70, 300},  {"Ana", "C", 1, 500, 70, 100},    {"Rui", "A", 1.25, 500, 70, 0},
                  {"Zita", "G", 2, 1999, 0, 2000},  {"Ana", "B", 3, 500, 70, 150},    {"Beto", "D", 0.25, 77, 11, 10},
                  {"Rui", "F", 1, 500, 70, 200},     {"Beto", "B", 1, 3, 0, 1}};
    for (const auto& v : vendas) {
      const int64_t d = teste::inserir_doc(c, {.total = v.liquido + v.iva, .liquido = v.liquido, .iva = v.iva,
                                               .entidade_nome = v.cliente, .entidade_nif = "500"});
      // The article id is left empty, so the article rows are formed from the reference and
      // description alone.
      teste::inserir_linha(c, d, {v.referencia, std::string("Artigo ") + v.referencia, v.quantidade, v.liquido, v.iva,
                                  14, std::nullopt, std::nullopt, v.custo});
    }
    // A credit note without lines: it changes the customers' totals but no article's. It takes Rui
    // from 1140 to 1100 and so breaks his tie with Ana.
    teste::inserir_doc(c, {.tipo = "NC", .total = 40, .entidade_nome = "Rui", .entidade_nif = "500"});
  }
  const char* const somadas[] = {"docs", "quantidade", "liquido", "iva", "total", "lucro"};
  // A column that the rows do not have adds nothing, which lets one helper serve groupings with
  // different columns.
  auto soma = [&](const Json& linhas, const char* coluna) {
    double r = 0;
    for (const Json& l : linhas)
      if (l.contains(coluna)) r += l[coluna].get<double>();
    return r;
  };
  for (const char* agrupar : {"artigo", "cliente", "documento", "artigo_entidade", "iva"}) {
    const Json todas = vendas(agrupar);
    ASSERT_GE(todas.size(), 1u) << agrupar;
    // The sizes go from one row up to the exact number of rows and past it; the last two must
    // leave no remainder.
    for (int64_t n : std::vector<int64_t>{1, 2, 3, 5, int64_t(todas.size()), 100}) {
      const Json r = vendas(agrupar, {{"primeiras", n}});
      const size_t cortadas = std::min<size_t>(size_t(n), todas.size());
      // With "primeiras" the answer becomes an object with "linhas" and "restantes" instead of a
      // bare array.
      EXPECT_EQ(r["linhas"], Json(std::vector<Json>(todas.begin(), todas.begin() + int64_t(cortadas))))
          << agrupar << " " << n;
      // When nothing is cut the remainder is null, not a row of zeros.
      if (cortadas == todas.size()) {
        EXPECT_EQ(r["restantes"], nullptr) << agrupar << " " << n;
        continue;
      }
      const Json& resto = r["restantes"];
      // Inside the remainder "linhas" is a number, how many rows were left out, while beside it
      // the same key holds the rows themselves.
      EXPECT_EQ(resto["linhas"], todas.size() - cortadas) << agrupar << " " << n;
      for (const char* coluna : somadas) {
        // The remainder carries only the sums its grouping has: "iva", for example, has no
        // quantity or profit, and neither may its remainder.
        if (!todas[0].contains(coluna)) {
          EXPECT_FALSE(resto.contains(coluna)) << agrupar << " " << coluna;
          continue;
        }
        // Amounts and counts must stay integers in the JSON; only a quantity may have a fraction.
        if (std::string_view(coluna) != "quantidade") {
          EXPECT_TRUE(resto[coluna].is_number_integer()) << coluna;
        }
        EXPECT_EQ(soma(r["linhas"], coluna) + resto[coluna].get<double>(), soma(todas, coluna))
            << agrupar << " " << n << " " << coluna;
      }
    }
  }
  // Four articles at 570 (A, C, E, F) follow their reference: the cut after A is the same on every call.
  const Json artigos = vendas("artigo", {{"primeiras", 3}});
  std::vector<std::string> chaves;
  for (const Json& l : artigos["linhas"]) chaves.push_back(l["chave"]);
  EXPECT_EQ(chaves, (std::vector<std::string>{"G — Artigo G", "B — Artigo B", "A — Artigo A"}));
  // The remainder is C, E, F and D. Their net is 3 * 500 + 77 = 1577 and their quantity 1 + 0.5 +
  // 1 + 0.25 = 2.75. The profit is 400 + 350 + 300 + 74: D's cost of 2.5 does not leave half a
  // cêntimo in the result.
  EXPECT_EQ(artigos["restantes"], (Json{{"linhas", 4}, {"quantidade", 2.75}, {"liquido", 1577}, {"iva", 221},
                                        {"total", 1798}, {"lucro", 1124}}));
  EXPECT_EQ(vendas("artigo", {{"primeiras", 3}}), artigos);
  std::vector<std::string> clientes;
  for (const Json& l : vendas("cliente")) clientes.push_back(l["chave"]);
  // Zita has 2569, Ana 1140, Rui 1100 after his credit note, and Beto 91.
  EXPECT_EQ(clientes, (std::vector<std::string>{"Zita (500)", "Ana (500)", "Rui (500)", "Beto (500)"}));
}

TEST_F(RelatorioVendas, PrimeirasPedeUmaLinhaPeloMenos) {
  // Zero and negative counts are refused, not raised to a minimum as relatorios.top does with its
  // "n".
  for (int64_t n : {0, -3})
    EXPECT_EQ(loja.erro("relatorios.vendas", {{"de", "2026-03-01"}, {"ate", "2026-03-31"}, {"agrupar", "artigo"},
                                              {"primeiras", n}}),
              "Número de linhas inválido.")
        << n;
  // With no sales the answer keeps its two keys, with no rows and no remainder. Asking for more
  // rows than exist is no error.
  EXPECT_EQ(vendas("artigo", {{"primeiras", 200}}), (Json{{"linhas", Json::array()}, {"restantes", nullptr}}));
}

// Inherits the clock set to May 2026, on which the current month in the tests below depends.
struct RelatorioSintese : RelatorioVendas {
  Json sintese(Json p) { return loja.chamar("relatorios.sintese", p); }
};

TEST_F(RelatorioSintese, MesesDoAnoAoLadoDoAnterior) {
  exec("INSERT INTO armazens (id, nome) VALUES (2, 'Norte')");
  doc({.data = "2026-03-02", .total = 1000, .liquido = 900});
  doc({.tipo = "NC", .data = "2026-03-09", .total = 300, .liquido = 250});
  doc({.data = "2025-03-20", .total = 700, .importado = 1});
  doc({.data = "2026-01-05", .total = 50, .importado = 1});
  // The only sale of 2019, in a warehouse the call leaves out; it shows that the list of years
  // ignores the filter.
  doc({.data = "2019-06-01", .total = 10, .armazem = 2});
  // A cancelled document does not make its year appear in the list.
  doc({.data = "2024-06-01", .total = 10, .estado = "A"});
  const Json r = sintese({{"ano", 2026}, {"armazem_id", 1}});
  EXPECT_EQ(r["ano"], 2026);
  EXPECT_EQ(r["anterior"], 2025);
  // The month comes from the fixture's clock and is given only when the year asked for is the
  // current one; for 2025 it is null.
  EXPECT_EQ(r["mes_em_curso"], 5);
  // Imported documents of both years together: 700 from March 2025 and 50 from January 2026.
  EXPECT_EQ(r["historico_doruna"], 750);
  EXPECT_EQ(r["anos"], (Json{2026, 2025, 2019}));  // every year with a sale, whatever the filters
  ASSERT_EQ(r["meses"].size(), 12u);
  // Months are counted from 1 but the array from 0, so March is at index 2. Its total is 1000 -
  // 300 = 700 and its net 900 - 250 = 650, over two documents.
  EXPECT_EQ(r["meses"][2], (Json{{"mes", 3}, {"atual", 700}, {"docs_atual", 2}, {"liquido_atual", 650},
                                 {"anterior", 700}, {"docs_anterior", 1}, {"liquido_anterior", 700}}));
  // A month without documents keeps its place, with null amounts and a count of 0, so "no sales"
  // can be told from sales that add up to 0.
  EXPECT_EQ(r["meses"][1], (Json{{"mes", 2}, {"atual", nullptr}, {"docs_atual", 0}, {"liquido_atual", nullptr},
                                 {"anterior", nullptr}, {"docs_anterior", 0}, {"liquido_anterior", nullptr}}));
  EXPECT_EQ(sintese({{"ano", 2025}})["mes_em_curso"], nullptr);
  // The imported documents carry no API key, so the API channel leaves none of them.
  EXPECT_EQ(sintese({{"ano", 2026}, {"canal", "api"}})["historico_doruna"], 0);
}

TEST_F(RelatorioSintese, AnoEntre1990E2100) {
  struct Caso {
    int ano;
    // An empty erro marks a year that must be accepted. Both limits, 1990 and 2100, are inside the
    // range, and an accepted year gives twelve months even with no sales.
    std::string erro;
  } casos[] = {{1989, "Ano inválido."}, {2101, "Ano inválido."}, {1990, ""}, {2100, ""}};
  for (const auto& c : casos) {
    if (c.erro.empty())
      EXPECT_EQ(sintese({{"ano", c.ano}})["meses"].size(), 12u) << c.ano;
    else
      EXPECT_EQ(loja.erro("relatorios.sintese", {{"ano", c.ano}, {"canal", "x"}}), c.erro) << c.ano;
  }
  // The refused years above were sent with this same bad channel and still got the year's message,
  // so the year is checked first; the channel is reported only once the year is valid.
  EXPECT_EQ(loja.erro("relatorios.sintese", {{"ano", 2026}, {"canal", "x"}}), "Canal inválido: use «api» ou «balcao».");
}

}  // namespace
}  // namespace mercalo
