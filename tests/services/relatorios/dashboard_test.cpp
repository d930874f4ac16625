// dashboard: the home screen's figures.
#include <gtest/gtest.h>

#include "apoio/vendas_de_teste.h"
#include "services/relatorios/proformas_a_expirar.h"

namespace mercalo {
namespace {

// Puts documents and rows in place, asks for the dashboard and compares its figures, lists and
// alerts with totals worked out by hand. The fixture fixes the clock at noon on 15 March 2026;
// today, yesterday, the month, days overdue and the alert windows are measured from it, so another
// date would shift many of the expectations. prender_ao_armazem ties the user to one warehouse,
// and a dashboard asked for after it covers that warehouse's documents.
struct PainelInicial : teste::LojaDeRelatorios {
  PainelInicial() : LojaDeRelatorios("2026-03-15T12:00:00") {}
};

TEST_F(PainelInicial, BaseVaziaDaZeros) {
  const Json r = loja.chamar("dashboard", {{"ignorado", 1}});
  for (const char* k : {"vendas_hoje", "docs_hoje", "vendas_mes", "docs_mes", "iva_mes", "ticket_medio", "a_receber",
                        "a_pagar", "stock_baixo", "vendas_ontem", "vendas_mes_anterior"})
    EXPECT_EQ(r[k], 0) << k;
  EXPECT_EQ(r["antiguidade"], (Json{{"por_vencer", 0}, {"d1_30", 0}, {"d31_60", 0}, {"d61_90", 0}, {"mais_90", 0},
                                    {"docs_vencidos", 0}}));
  ASSERT_EQ(r["alertas"].size(), 11u);
  for (const auto& [k, v] : r["alertas"].items()) EXPECT_EQ(v, 0) << k;
  for (const char* k : {"por_modo", "serie", "top_artigos", "ultimos"}) EXPECT_EQ(r[k], Json::array()) << k;
  // 11 figures, the two objects antiguidade and alertas, and 4 lists make 17, so a key added to
  // the answer fails here until the count is updated.
  EXPECT_EQ(r.size(), 17u);
  loja.sair();
  EXPECT_EQ(loja.erro("dashboard"), "Sessão inválida. Inicie sessão novamente.");
}

TEST_F(PainelInicial, MesAnteriorAteAoMesmoDia) {
  // Each total is a power of two taken from the day, so the sum tells which documents were
  // counted: day 15 gives 1 << 15, and day 28 gives 1 << 8. The documents of 31 January and 1
  // March lie outside February and must not be added.
  for (const char* d : {"2026-01-31", "2026-02-01", "2026-02-15", "2026-02-16", "2026-02-28", "2026-03-01"})
    doc({.data = d, .total = 1 << (std::stoi(std::string(d).substr(8)) % 20)});
  struct Caso {
    std::string agora;
    int64_t esperado;
  } casos[] = {
      {"2026-03-31T09:00:00", 2 + (1 << 15) + (1 << 16) + (1 << 8)},  // 1 to 28 February
      {"2026-03-15T09:00:00", 2 + (1 << 15)},                          // 1 to 15 February
  };
  for (const auto& c : casos) {
    // The documents stay the same and the clock alone moves. February has no 31st, so on 31 March
    // the comparison runs to its last day: 2 + 32768 + 65536 + 256 = 98562.
    relogio::fixar_local(c.agora);
    EXPECT_EQ(loja.chamar("dashboard")["vendas_mes_anterior"], c.esperado) << c.agora;
  }
}

TEST_F(PainelInicial, VendasDoDiaComNotaDeCreditoEArmazemDoUtilizador) {
  exec("INSERT INTO armazens (id, nome) VALUES (2, 'Norte');");
  doc({.data = "2026-03-15", .total = 1000, .iva = 140, .hora = "09:00:00"});
  doc({.tipo = "NC", .data = "2026-03-15", .total = 300, .hora = "10:00:00"});
  doc({.data = "2026-03-15", .total = 5000, .estado = "A", .hora = "11:00:00"});
  doc({.data = "2026-03-14", .total = 70, .armazem = 2});
  doc({.data = "2026-03-02", .total = 20, .entidade_nome = "Ana", .pendente = 20, .vencimento = "2026-02-01"});
  const Json r = loja.chamar("dashboard");
  // The credit note is subtracted from the sales but counts as a document: 1000 - 300 = 700 in 2
  // documents. The cancelled 5000 is in neither.
  EXPECT_EQ((Json{r["vendas_hoje"], r["docs_hoje"], r["vendas_ontem"]}), (Json{700, 2, 70}));
  // 700 + 70 + 20 = 790 over 4 documents is 197.5, and the average drops the fraction.
  EXPECT_EQ((Json{r["vendas_mes"], r["docs_mes"], r["iva_mes"], r["ticket_medio"]}), (Json{790, 4, 140, 197}));
  // Cancelled documents stay among the latest ones, newest first, which is why the one of 11:00
  // leads and all five are there.
  EXPECT_EQ(r["ultimos"][0]["estado"], "A");
  EXPECT_EQ(r["ultimos"].size(), 5u);
  EXPECT_EQ(r["serie"], (Json{{{"dia", "2026-03-02"}, {"total", 20}, {"docs", 1}},
                              {{"dia", "2026-03-14"}, {"total", 70}, {"docs", 1}},
                              {{"dia", "2026-03-15"}, {"total", 700}, {"docs", 2}}}));
  EXPECT_EQ(r["a_receber"], 20);
  EXPECT_EQ(r["antiguidade"]["d31_60"], 20);  // 42 days overdue
  EXPECT_EQ(r["antiguidade"]["docs_vencidos"], 1);

  prender_ao_armazem(2);
  // Warehouse 2 holds just the sale of 70 on the 14th, so today's sales and the open 20 drop to
  // zero.
  const Json norte = loja.chamar("dashboard");
  EXPECT_EQ((Json{norte["vendas_hoje"], norte["vendas_ontem"], norte["vendas_mes"], norte["a_receber"]}),
            (Json{0, 70, 70, 0}));
  EXPECT_EQ(norte["ultimos"].size(), 1u);
}

TEST_F(PainelInicial, ContadoresDeAtencao) {
  // Keys: stalled (20 requests, silent 3 h 01 min), 19 requests, used 2 h ago, revoked; a failing webhook.
  exec(
      "INSERT INTO api_chaves (nome, prefixo, hash, utilizador_id, pedidos, ultimo_uso, revogada_em) VALUES"
      " ('k1', 'p1', 'h', 1, 20, '2026-03-15T08:59:00', NULL), ('k2', 'p2', 'h', 1, 19, '2026-03-15T08:59:00', NULL),"
      " ('k3', 'p3', 'h', 1, 50, '2026-03-15T10:00:00', NULL), ('k4', 'p4', 'h', 1, 50, '2026-03-15T08:00:00', '2026-03-15');"
      "INSERT INTO api_webhooks (nome, url, segredo, falhas_seguidas) VALUES ('w1', 'http://x', 's', 3), ('w2', 'http://y', 's', 2);"
      "INSERT INTO artigos (id, referencia, descricao, taxa_iva_id, aviso_validade_dias) VALUES (50, 'L', 'Leite', 1, 10);"
      "INSERT INTO lotes (artigo_id, armazem_id, lote, validade, quantidade) VALUES"
      " (50, 1, 'hoje', '2026-03-15', 1), (50, 1, 'ontem', '2026-03-14', 1), (50, 1, 'd10', '2026-03-25', 1),"
      " (50, 1, 'd11', '2026-03-26', 1), (50, 1, 'vazio', '2026-03-10', 0), (50, 1, 'sem', '', 1);"
      "INSERT INTO entidades (id, tipo, nome, nif) VALUES (7, 'C', 'Aluno', '7');"
      "INSERT INTO avencas (id, entidade_id, descricao, proxima) VALUES (1, 7, 'Manutenção', '2026-03-01'),"
      " (2, 7, 'Propina', '2026-03-01'), (3, 7, 'Futura', '2026-04-01');"
      "INSERT INTO anos_lectivos (id, designacao, inicio, fim) VALUES (1, '2025/2026', '2025-09-01', '2026-07-31');"
      "INSERT INTO turmas (id, ano_lectivo_id, classe) VALUES (1, 1, '1.ª');"
      "INSERT INTO matriculas (entidade_id, turma_id, ano_lectivo_id, data, avenca_id) VALUES (7, 1, 1, '2025-09-01', 2);");
  doc({.tipo = "PP", .data = "2026-03-10", .vencimento = "2026-03-22"});
  doc({.tipo = "PP", .data = "2026-03-10", .vencimento = "2026-03-23"});
  doc({.tipo = "FC", .data = "2026-02-01", .total = 900, .pendente = 900, .vencimento = "2026-03-14"});
  // The article warns 10 days ahead: lots hoje and d10 are about to expire, d11 is a day too far,
  // ontem has expired, and a lot with no quantity or no date counts in neither figure.
  const Json a = loja.chamar("dashboard")["alertas"];
  // The two stopped integrations are key k1 and webhook w1 with 3 failures; 2 failures in a row
  // are not enough. Of the two fees due, the one an enrolment points to counts as propinas and the
  // other as avencas, so neither is counted twice.
  EXPECT_EQ(a, (Json{{"alteracoes_fora", 0}, {"avencas_por_facturar", 1}, {"compras_vencidas", 1}, {"fe_pendentes", 0}, {"fe_rejeitadas", 0},
                     {"integracoes_paradas", 2}, {"lotes_a_expirar", 2}, {"lotes_expirados", 1},
                     {"propinas_por_facturar", 1}, {"proformas_a_expirar", 1}, {"valor_compras_vencidas", 900}}));
}

// The open balances of both sides come from one pass: a purchase long past
// due counts in what is owed to suppliers and in its alert, never in the age
// of what customers owe, and a sale never in the purchases' figures.
TEST_F(PainelInicial, SaldosAbertosDeVendasECompras) {
  doc({.data = "2026-03-10", .total = 50, .pendente = 50, .vencimento = "2026-03-20"});
  doc({.data = "2026-01-02", .total = 30, .pendente = 30, .vencimento = "2026-02-01"});
  doc({.tipo = "FC", .data = "2026-01-02", .total = 900, .pendente = 900, .vencimento = "2026-02-01"});
  doc({.tipo = "FC", .data = "2026-03-01", .total = 400, .pendente = 400, .vencimento = "2026-03-30"});
  const Json r = loja.chamar("dashboard");
  // Customers owe 50 + 30 and suppliers are owed 900 + 400. Of the purchases, the 400 is due on 30
  // March, so the overdue alert holds the 900 alone.
  EXPECT_EQ((Json{r["a_receber"], r["a_pagar"]}), (Json{80, 1300}));
  EXPECT_EQ(r["antiguidade"], (Json{{"por_vencer", 50}, {"d1_30", 0}, {"d31_60", 30}, {"d61_90", 0}, {"mais_90", 0},
                                    {"docs_vencidos", 1}}));
  EXPECT_EQ((Json{r["alertas"]["compras_vencidas"], r["alertas"]["valor_compras_vencidas"]}), (Json{1, 900}));
}

// Open documents are summed by type and due day before they are aged: each
// document of a shared day counts, one without a due date ages from its own
// date, and cancelled or settled ones and other warehouses' stay out.
TEST_F(PainelInicial, SaldosAbertosDoMesmoDiaContamCadaDocumento) {
  exec("INSERT INTO armazens (id, nome) VALUES (2, 'Norte');");
  for (int64_t valor : {10, 20, 40})
    doc({.data = "2026-01-10", .total = valor, .pendente = valor, .vencimento = "2026-02-09"});
  doc({.data = "2026-02-20", .total = 5, .pendente = 5});                       // 23 days, no due date
  doc({.data = "2026-01-10", .total = 7, .estado = "A", .pendente = 7, .vencimento = "2026-02-09"});
  doc({.data = "2026-01-10", .total = 9, .vencimento = "2026-02-09"});         // settled
  doc({.data = "2026-01-10", .total = 11, .armazem = 2, .pendente = 11, .vencimento = "2026-02-09"});
  doc({.tipo = "FC", .data = "2026-01-10", .total = 100, .pendente = 100, .vencimento = "2026-02-09"});
  doc({.tipo = "FC", .data = "2026-01-10", .total = 200, .pendente = 200, .vencimento = "2026-02-09"});
  Json r = loja.chamar("dashboard");
  EXPECT_EQ((Json{r["a_receber"], r["a_pagar"]}), (Json{86, 300}));
  // 9 February is 34 days back, so 10 + 20 + 40 from this warehouse and 11 from the other make 81
  // in d31_60. docs_vencidos counts documents, 3 + 1 + 1 = 5, not due days.
  EXPECT_EQ(r["antiguidade"], (Json{{"por_vencer", 0}, {"d1_30", 5}, {"d31_60", 81}, {"d61_90", 0}, {"mais_90", 0},
                                    {"docs_vencidos", 5}}));
  EXPECT_EQ((Json{r["alertas"]["compras_vencidas"], r["alertas"]["valor_compras_vencidas"]}), (Json{2, 300}));
  prender_ao_armazem(2);
  r = loja.chamar("dashboard");
  EXPECT_EQ(r["a_receber"], 11);
  EXPECT_EQ(r["antiguidade"]["docs_vencidos"], 1);
}

// The expiring proformas are counted from the partial index that holds only
// the open ones: each proforma type counts inside the week, a converted or
// cancelled one, another type or a date outside the week does not.
TEST_F(PainelInicial, ProformasAExpirarLeemSoOIndiceDasAbertas) {
  struct {
    const char* tipo;
    const char* estado;
    const char* vencimento;
  } docs[] = {
      {"PP", "N", "2026-03-15"}, {"NE", "N", "2026-03-18"}, {"OR", "N", "2026-03-22"},  // counted
      {"PP", "F", "2026-03-16"}, {"OR", "A", "2026-03-16"},                              // converted, cancelled
      {"FT", "N", "2026-03-16"}, {"FR", "N", "2026-03-15"},                              // not proformas
      {"PP", "N", "2026-03-14"}, {"NE", "N", "2026-03-23"},                              // outside the week
  };
  for (const auto& d : docs) doc({.tipo = d.tipo, .data = "2026-03-01", .estado = d.estado, .vencimento = d.vencimento});
  // Both ends of the week count: due today, the 15th, and due seven days on, the 22nd.
  EXPECT_EQ(loja.chamar("dashboard")["alertas"]["proformas_a_expirar"], 3);

  auto c = loja.pool().obter();
  std::string plano;
  // Column 3 of SQLite's EXPLAIN QUERY PLAN is the text of the step. It writes > and < for
  // inclusive bounds too, so the expected text doesn't contradict the 15th being counted.
  auto q = c.consultar("EXPLAIN QUERY PLAN " + std::string(servicos::SQL_PROFORMAS_A_EXPIRAR), {"2026-03-15"});
  while (q.passo()) plano += q.texto(3) + "\n";
  EXPECT_NE(plano.find("INDEX idx_doc_vencimento (data_vencimento>? AND data_vencimento<?)"),
            std::string::npos)
      << plano;
  // The index and the count name the proforma types: every type of that class.
  auto tipos = c.consultar("SELECT codigo FROM tipos_documento WHERE classe = 'PROFORMA'");
  // The quotes searched for around each code keep OR from matching the keyword or ORDER. n shows
  // that the loop really ran, and a fourth type in the class fails the test even if the query
  // names it.
  int n = 0;
  for (; tipos.passo(); ++n)
    EXPECT_NE(servicos::SQL_PROFORMAS_A_EXPIRAR.find("'" + tipos.texto(0) + "'"), std::string::npos) << tipos.texto(0);
  EXPECT_EQ(n, 3);
}

}  // namespace
}  // namespace mercalo
