// relatorios.top, relatorios.stock, relatorios.rastreio,
// relatorios.fornecedores, relatorios.irtC and relatorios.irtCGuardar.
#include <gtest/gtest.h>

#include "apoio/vendas_de_teste.h"

namespace mercalo {
namespace {

using teste::DocDeTeste;

// The values of one key over the rows, in order.
Json coluna_do_relatorio(const Json& linhas, const std::string& chave) {
  // Starting from an array makes an empty report compare equal to [] instead of null.
  Json r = Json::array();
  for (const auto& l : linhas) r.push_back(l[chave]);
  return r;
}

struct RelatoriosNaData : teste::LojaDeRelatorios {
  // The expected dates and day counts in these tests are worked out from this fixed clock; moving
  // it changes nearly all of them.
  RelatoriosNaData() : LojaDeRelatorios("2026-03-03T12:00:00") {}
};

using RelatorioTop = RelatoriosNaData;

TEST_F(RelatorioTop, PeriodosTerminamHoje) {
  struct Caso {
    // Both ends are included: "semana" runs from 25 February to 3 March, seven days, and "30dias"
    // takes 27 days of February and 3 of March. "mes" and "ano" start on the first day of the
    // current month and year.
    std::string periodo, desde;
  } casos[] = {{"hoje", "2026-03-03"}, {"semana", "2026-02-25"}, {"30dias", "2026-02-02"},
               {"mes", "2026-03-01"},  {"ano", "2026-01-01"}};
  for (const auto& c : casos) {
    const Json r = loja.chamar("relatorios.top", {{"periodo", c.periodo}});
    EXPECT_EQ(r["desde"], c.desde) << c.periodo;
    EXPECT_EQ(r["ate"], "2026-03-03");
  }
  // With no period given the answer is that of "mes".
  EXPECT_EQ(loja.chamar("relatorios.top")["desde"], "2026-03-01");
  const std::string periodo = "Período inválido: hoje, semana, mes, 30dias ou ano.";
  // Both parameters are wrong here, and the period is the one reported, so it is checked before
  // the type. Names match with their exact case.
  EXPECT_EQ(loja.erro("relatorios.top", {{"periodo", "Mes"}, {"tipo", "x"}}), periodo);
  EXPECT_EQ(loja.erro("relatorios.top", {{"tipo", "Artigos"}}),
            "Tipo inválido: artigos, clientes, familias, vendedores ou operadores.");
  loja.sair();
  EXPECT_EQ(loja.erro("relatorios.top"), "Sessão inválida. Inicie sessão novamente.");
}

TEST_F(RelatorioTop, NumeroDeLinhasEntre3E20) {
  {
    auto c = loja.pool().obter();
    for (int i = 1; i <= 25; ++i) {
      // Dated the day before the fixed today and in the same month, so the default period takes
      // them in. Totals grow with i, which puts R25 on top.
      const int64_t d = teste::inserir_doc(c, {.data = "2026-03-02", .total = 100 * i});
      teste::inserir_linha(c, d, {"R" + std::to_string(i), "Artigo", 1, 100 * i, 0});
    }
  }
  struct Caso {
    // A null here means the parameter is left out of the call. The default is 6 rows, and numbers
    // outside 3 to 20 are brought to the nearest limit instead of being refused.
    Json n;
    size_t linhas;
  } casos[] = {{nullptr, 6}, {1, 3}, {50, 20}, {-4, 3}, {0, 3}, {12, 12}};
  for (const auto& c : casos) {
    Json p = Json::object();
    if (!c.n.is_null()) p["n"] = c.n;
    const Json r = loja.chamar("relatorios.top", p);
    EXPECT_EQ(r["linhas"].size(), c.linhas) << c.n;
    EXPECT_EQ(r["linhas"][0]["chave"], "R25");
    // The period total covers all 25 articles, 100 * 325 = 32500, however few rows are returned.
    EXPECT_EQ(r["total_periodo"], 100 * 25 * 26 / 2);
  }
}

TEST_F(RelatorioTop, VendedoresSemIdEPorQuantidadeComNotasDeCredito) {
  int64_t vera = 0;
  {
    auto c = loja.pool().obter();
    c.executar("INSERT INTO armazens (id, nome) VALUES (2, 'Norte')");
    vera = c.inserir("INSERT INTO funcionarios (nome) VALUES ('Vera')");
    teste::inserir_doc(c, {.data = "2026-03-01", .total = 5000, .vendedor = vera});
    teste::inserir_doc(c, {.data = "2026-03-02", .total = 1000});
    teste::inserir_doc(c, {.data = "2026-03-02", .total = 1500});
    teste::inserir_doc(c, {.tipo = "NC", .data = "2026-03-03", .total = 400, .armazem = 2});
    // A cancelled document inside the period, with an amount large enough to show at once if it
    // were counted.
    teste::inserir_doc(c, {.data = "2026-03-03", .total = 9000, .estado = "A"});
    teste::inserir_doc(c, {.data = "2026-03-04", .total = 9000});  // after today
  }
  Json r = loja.chamar("relatorios.top", {{"tipo", "vendedores"}});
  // Documents without a seller share one row under key 0: 1000 + 1500 - 400 = 2100. The credit
  // note lowers the total but still adds one to the quantity, hence 3.
  EXPECT_EQ(r["linhas"], (Json{{{"chave", vera}, {"nome", "Vera"}, {"quantidade", 1}, {"total", 5000}},
                               {{"chave", 0}, {"nome", "(sem vendedor)"}, {"quantidade", 3}, {"total", 2100}}}));
  EXPECT_EQ(r["total_periodo"], 7100);
  // Three documents against one put the row without a seller ahead, though its total is smaller.
  r = loja.chamar("relatorios.top", {{"tipo", "vendedores"}, {"ordem", "quantidade"}});
  EXPECT_EQ(coluna_do_relatorio(r["linhas"], "chave"), (Json{0, vera}));
  // An unknown order is not refused, unlike an unknown period or type: the rows come back ordered
  // by total.
  r = loja.chamar("relatorios.top", {{"tipo", "vendedores"}, {"ordem", "Quantidade"}});
  EXPECT_EQ(coluna_do_relatorio(r["linhas"], "chave"), (Json{vera, 0}));
  EXPECT_EQ(loja.chamar("relatorios.top", {{"tipo", "clientes"}})["linhas"][0]["nome"], "Consumidor Final");

  // From here the session sees only warehouse 2, whose single document is the credit note, so both
  // the row and the period total are negative.
  prender_ao_armazem(2);
  r = loja.chamar("relatorios.top", {{"tipo", "operadores"}});
  EXPECT_EQ(r["total_periodo"], -400);
  EXPECT_EQ(r["linhas"], (Json{{{"chave", 1}, {"nome", "Administrador"}, {"quantidade", 1}, {"total", -400}}}));
}

struct RelatorioStock : RelatoriosNaData {
  void SetUp() override {
    // Each article is set up for particular situations. A has stock only in warehouse 2, B is
    // under its minimum, C is over its maximum with an old last exit, D has never had an exit, E
    // is inactive and S does not control stock. The lots add one that expired yesterday, one that
    // expires today, one ten days ahead, one with nothing left and one in the other warehouse. The
    // tests below depend on these exact numbers, so a change here has to be traced through each of
    // them.
    exec(
        "INSERT INTO armazens (id, nome) VALUES (2, 'Norte');"
        "INSERT INTO artigos (id, referencia, descricao, taxa_iva_id, familia_id, qtd_minima, qtd_maxima, custo_medio,"
        " preco1, preco2) VALUES"
        " (101, 'A', 'Azeite', 1, NULL, 0, 0, 100, 150, 0),"
        " (102, 'B', 'Bolo', 1, 1, 5, 0, 200, 300, 10000),"
        " (103, 'C', 'Café', 1, NULL, 0, 10, 50, 80, 0),"
        " (104, 'D', 'Doce', 1, NULL, 0, 0, 10, 20, 0);"
        "INSERT INTO artigos (id, referencia, descricao, taxa_iva_id, ativo) VALUES (105, 'E', 'Extinto', 1, 0);"
        "INSERT INTO artigos (id, referencia, descricao, taxa_iva_id, controla_stock, promo_desconto, promo_inicio)"
        " VALUES (106, 'S', 'Serviço', 2, 0, 10, '');"
        "UPDATE artigos SET promo_desconto = 5, promo_inicio = '2026-02-01', promo_fim = '2026-03-02' WHERE id = 102;"
        "INSERT INTO stock (artigo_id, armazem_id, quantidade, ultima_saida) VALUES"
        " (102, 1, 3, '2026-03-01T12:00:00'), (103, 1, 15, '2026-01-01'), (104, 1, 7, NULL), (101, 2, 5, NULL);"
        "INSERT INTO lotes (artigo_id, armazem_id, lote, validade, quantidade, custo) VALUES"
        " (102, 1, 'L-HOJE', '2026-03-03', 2, 100), (103, 1, 'L-ONTEM', '2026-03-02', 1, 40),"
        " (103, 1, 'L-10', '2026-03-13', 1, 40), (104, 1, 'L-VAZIO', '2026-03-03', 0, 1),"
        " (102, 2, 'L-NORTE', '2026-03-01', 4, 1);");
  }
  Json stock(Json p) { return loja.chamar("relatorios.stock", p); }
};

// Without a warehouse in the call the figures are those of warehouse 1. A is out of stock there, B
// has 3 against a minimum of 5, and C has 15 against a maximum of 10. D has 7 and a maximum of 0,
// which means no maximum. "parado" takes C and D by default, and B joins them with "dias" 2
// because its last exit was exactly two days ago. "previsao" leaves out A, which has nothing to
// sell, and "precos" adds S but not the inactive E.
TEST_F(RelatorioStock, CadaSituacao) {
  struct Caso {
    Json params;
    // The order is part of the check. B comes before A in the longer lists because it is the only
    // article with a family; the others follow alphabetically.
    Json referencias;
  } casos[] = {
      {{{"situacao", "ruptura"}}, {"A"}},
      {{{"situacao", "minimo"}}, {"B"}},
      {{{"situacao", "excesso"}}, {"C"}},
      {{{"situacao", "parado"}}, {"C", "D"}},
      {{{"situacao", "parado"}, {"dias", 2}}, {"B", "C", "D"}},
      {{{"situacao", "existencias"}}, {"B", "A", "C", "D"}},
      {{{"situacao", "previsao"}}, {"B", "C", "D"}},
      {{{"situacao", "precos"}}, {"B", "A", "C", "D", "S"}},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(coluna_do_relatorio(stock(c.params), "referencia"), c.referencias) << c.params.dump();
    // The first rows a screen draws while the whole comes: the whole's own first rows, in its order.
    Json primeiras = c.params;
    // A limit must only cut the list, never choose other rows or reorder them, so the expected
    // list is the full one trimmed to two. Situations with a single row stay as they are.
    primeiras["limite"] = 2;
    Json esperadas = c.referencias;
    while (esperadas.size() > 2) esperadas.erase(esperadas.size() - 1);
    EXPECT_EQ(coluna_do_relatorio(stock(primeiras), "referencia"), esperadas) << primeiras.dump();
  }

  const Json ruptura = stock({{"situacao", "ruptura"}})[0];
  // A has no stock row in warehouse 1. It still appears, with quantity 0, and with null rather
  // than a number of days since it has no last exit there.
  EXPECT_EQ(ruptura["quantidade"], 0);
  EXPECT_EQ(ruptura["dias_sem_saida"], nullptr);
  EXPECT_EQ(ruptura["armazem"], "Principal");
  EXPECT_EQ(stock({{"situacao", "minimo"}})[0]["dias_sem_saida"], 2);  // a date-time counts by its day

  // With zero days the list holds what has already expired and what expires today, as -1 and 0.
  // L-VAZIO also expires today but has quantity 0, and L-NORTE is in the other warehouse, so
  // neither shows.
  const Json validade = stock({{"situacao", "validade"}, {"dias", 0}});
  EXPECT_EQ(coluna_do_relatorio(validade, "lote"), (Json{"L-ONTEM", "L-HOJE"}));
  EXPECT_EQ(coluna_do_relatorio(validade, "dias_validade"), (Json{-1, 0}));
  // Without "dias" the default window is wide enough to reach L-10, ten days ahead.
  EXPECT_EQ(coluna_do_relatorio(stock({{"situacao", "validade"}}), "lote"), (Json{"L-ONTEM", "L-HOJE", "L-10"}));

  const Json previsao = stock({{"situacao", "previsao"}})[0];
  // B has 3 units: 3 * 200 = 600 at cost and 3 * 300 = 900 at price 1, which leaves 300.
  EXPECT_EQ((Json{previsao["valor_custo"], previsao["valor_venda"], previsao["lucro"]}), (Json{600, 900, 300}));

  const Json precos = stock({{"situacao", "precos"}});
  // The stored preco2 is 10000 and the report gives it with 14% tax: 10000 + 1400 = 11400.
  EXPECT_EQ(precos[0]["pvp2"], 11400);
  EXPECT_EQ(precos[0]["promo_atual"], 0);  // ended yesterday
  EXPECT_EQ(precos[4]["promo_atual"], 10);  // empty start, no end
  // S does not control stock and has no stock row, so its quantity reads 0.
  EXPECT_EQ(precos[4]["quantidade"], 0);

  EXPECT_EQ(loja.erro("relatorios.stock", {{"situacao", "Ruptura"}}), "Situação de stock inválida.");
  EXPECT_EQ(loja.erro("relatorios.stock", {{"situacao", "ruptura"}, {"limite", 0}}), "Limite inválido.");
}

TEST_F(RelatorioStock, ArmazemDoUtilizadorDoPedidoOuDoPosto) {
  // Only A has a stock row in warehouse 2. B has a lot of 4 there and is still listed as out of
  // stock, because the quantity comes from the stock table and not from the lots.
  EXPECT_EQ(coluna_do_relatorio(stock({{"situacao", "ruptura"}, {"armazem_id", 2}}), "referencia"), (Json{"B", "C", "D"}));
  EXPECT_EQ(coluna_do_relatorio(stock({{"situacao", "ruptura"}}), "referencia"), (Json{"A"}));  // the workstation's
  prender_ao_armazem(2);
  // For a user bound to warehouse 2 the requested warehouse 1 is ignored without an error, and the
  // answer is the same as when 2 is asked for.
  EXPECT_EQ(coluna_do_relatorio(stock({{"situacao", "ruptura"}, {"armazem_id", 1}}), "referencia"), (Json{"B", "C", "D"}));
  // The lots follow the same rule, so only the one in warehouse 2 shows.
  EXPECT_EQ(coluna_do_relatorio(stock({{"situacao", "validade"}, {"armazem_id", 1}}), "lote"), (Json{"L-NORTE"}));
}

TEST_F(RelatorioStock, RastreioPorLoteEmTodosOsArmazens) {
  int64_t doc = 0;
  {
    auto c = loja.pool().obter();
    // The ids are fixed so that the movement below can name lot 901. Lots 902 and 903 have no
    // expiry date and belong to the same article in different warehouses.
    c.executar_script(
        "INSERT INTO lotes (id, artigo_id, armazem_id, lote, validade, quantidade) VALUES"
        " (901, 102, 1, 'A1-2025', '2026-09-01', 3), (902, 103, 2, 'XA1', NULL, 1), (903, 103, 1, 'B2', NULL, 1);");
    doc = teste::inserir_doc(c, {.data = "2026-03-01", .total = 10});
    c.executar("INSERT INTO lote_movimentos (lote_id, documento_id, quantidade) VALUES (901, ?, -2)", {doc});
  }
  // The search text is trimmed, ignores case and matches anywhere in the lot code, so it finds
  // both A1-2025 and XA1. Unlike the stock report, this one crosses warehouses.
  const Json r = loja.chamar("relatorios.rastreio", {{"lote", "  a1 "}});
  EXPECT_EQ(coluna_do_relatorio(r, "lote"), (Json{"A1-2025", "XA1"}));
  EXPECT_EQ(coluna_do_relatorio(r, "armazem"), (Json{"Principal", "Norte"}));
  ASSERT_EQ(r[0]["movimentos"].size(), 1u);
  EXPECT_EQ(r[0]["movimentos"][0]["numero_doc"], "FT T/" + std::to_string(doc));
  EXPECT_EQ(r[0]["movimentos"][0]["tipo"], "Factura");
  // The movement keeps its sign: an exit is negative.
  EXPECT_EQ(r[0]["movimentos"][0]["quantidade"], -2);
  // A lot without movements gives an empty array, not null, so a caller can loop over it directly.
  EXPECT_EQ(r[1]["movimentos"], Json::array());
  EXPECT_EQ(coluna_do_relatorio(loja.chamar("relatorios.rastreio", {{"lote", "a1"}, {"artigo_id", 103}}), "lote"), (Json{"XA1"}));
  // Article 103 has four lots: L-ONTEM and L-10 from the fixture, and the XA1 and B2 inserted
  // here.
  EXPECT_EQ(loja.chamar("relatorios.rastreio", {{"artigo_id", 103}}).size(), 4u);
  // Spaces alone count as no lot once trimmed, and with no article either there is nothing to
  // search by.
  EXPECT_EQ(loja.erro("relatorios.rastreio", {{"lote", "   "}}), "Indique o lote ou o artigo a rastrear.");
}

TEST_F(RelatorioStock, FornecedoresComprasPagamentosEDividas) {
  int64_t f1 = 0, f2 = 0, f3 = 0;
  {
    auto c = loja.pool().obter();
    f1 = c.inserir("INSERT INTO entidades (tipo, nome, nif) VALUES ('F', 'Fornecedor Um', '501')");
    f2 = c.inserir("INSERT INTO entidades (tipo, nome, nif) VALUES ('F', 'Fornecedor Dois', '502')");
    f3 = c.inserir("INSERT INTO entidades (tipo, nome, nif) VALUES ('F', 'Fornecedor Tres', '503')");
    // Supplier one gets a purchase, a payment and a cancelled purchase; supplier two only a
    // credit; supplier three a purchase and a credit that cancel out, plus an old debt from before
    // the period.
    teste::inserir_doc(c, {.tipo = "FC", .data = "2026-03-01", .total = 1140, .iva = 140, .entidade = f1, .pendente = 1140});
    teste::inserir_doc(c, {.tipo = "VRC", .data = "2026-03-02", .total = 500, .entidade = f1});
    teste::inserir_doc(c, {.tipo = "FC", .data = "2026-03-02", .total = 9999, .estado = "A", .entidade = f1});
    teste::inserir_doc(c, {.tipo = "VNC", .data = "2026-03-02", .total = 228, .iva = 28, .entidade = f2});
    teste::inserir_doc(c, {.tipo = "FC", .data = "2026-03-02", .total = 300, .entidade = f3});
    teste::inserir_doc(c, {.tipo = "VNC", .data = "2026-03-02", .total = 300, .entidade = f3});
    teste::inserir_doc(c, {.tipo = "FC", .data = "2025-01-01", .total = 70, .entidade = f3, .pendente = 70});
  }
  Json r = loja.chamar("relatorios.fornecedores", {{"de", "2026-03-01"}, {"ate", "2026-03-31"}});
  EXPECT_EQ(coluna_do_relatorio(r["resumo"], "id"), (Json{f1, f2}));  // f3's purchases add up to 0
  // The payment of 500 has its own column and does not lower the purchases. "docs" is 1 because
  // neither the payment nor the cancelled 9999 is counted as a purchase.
  EXPECT_EQ((Json{r["resumo"][0]["compras"], r["resumo"][0]["iva"], r["resumo"][0]["pagamentos"], r["resumo"][0]["docs"]}),
            (Json{1140, 140, 500, 1}));
  // A VNC counts against the purchases and their tax, so a supplier with nothing else ends up
  // negative.
  EXPECT_EQ((Json{r["resumo"][1]["compras"], r["resumo"][1]["iva"]}), (Json{-228, -28}));
  // Debts ignore the period: the 70 dates from January 2025 and still shows, although its supplier
  // is missing from the summary.
  EXPECT_EQ(r["pendentes"], (Json{{{"id", f1}, {"pendente", 1140}}, {{"id", f3}, {"pendente", 70}}}));
  // The documents are listed only when the call names one supplier.
  EXPECT_EQ(r["documentos"], Json::array());
  r = loja.chamar("relatorios.fornecedores", {{"de", "2026-03-01"}, {"ate", "2026-03-31"}, {"entidade_id", f1}});
  // The list shows the cancelled purchase too, marked by its state, although the summary leaves it
  // out.
  EXPECT_EQ(coluna_do_relatorio(r["documentos"], "estado"), (Json{"N", "N", "A"}));
  EXPECT_EQ(coluna_do_relatorio(r["documentos"], "classe"), (Json{"COMPRA", "PAGAMENTO", "COMPRA"}));
}

TEST_F(RelatorioStock, TaxaIrtGrupoCGuardadaELida) {
  // Nothing has been stored yet, so this is the default rate.
  EXPECT_EQ(loja.chamar("relatorios.irtC"), (Json{{"taxa", 6.5}}));
  struct Caso {
    double taxa;
    // guardada is the exact text expected in config, with no padding zeros (100 gives "100"). A
    // non-empty erro marks a rate that must be refused; the limits 0 and 100 are both accepted.
    std::string guardada, erro;
  } casos[] = {{100, "100", ""}, {0, "0", ""}, {7.25, "7.25", ""}, {100.5, "", "Taxa inválida."}, {-1, "", "Taxa inválida."}};
  for (const auto& c : casos) {
    if (!c.erro.empty()) {
      EXPECT_EQ(loja.erro("relatorios.irtCGuardar", {{"taxa", c.taxa}}), c.erro);
      continue;
    }
    EXPECT_EQ(loja.chamar("relatorios.irtCGuardar", {{"taxa", c.taxa}}), nullptr);
    // The stored text is read directly as well as through relatorios.irtC, because the sales
    // report takes its rate from this same key.
    EXPECT_EQ(loja.pool().obter().texto("SELECT valor FROM config WHERE chave = 'irt.grupo_c_taxa'"), c.guardada);
    EXPECT_EQ(loja.chamar("relatorios.irtC")["taxa"], c.taxa);
  }
  EXPECT_EQ(loja.chamar("relatorios.irtC")["taxa"], 7.25);  // refusals left the last rate
  // Permission to see the reports is not enough to change the rate.
  loja.entrar_com({"relatorios.ver"});
  EXPECT_EQ(loja.erro("relatorios.irtCGuardar", {{"taxa", 5}}), "Sem permissão para esta operação.");
}

}  // namespace
}  // namespace mercalo
