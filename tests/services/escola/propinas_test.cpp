// The fee grid and the debtors, on billed months written as bare invoices,
// and end to end with the contracts' billing run, a receipt and a cancelled
// invoice.
#include <gtest/gtest.h>

#include "apoio/escola_de_teste.h"
#include "core/relogio.h"

namespace mercalo {
namespace {

using teste::LojaEscolar;

// Bills school fees month by month and checks how the grid (escola.propinas) and the debtors' list
// (escola.devedores) show them. SetUp stops the clock in mid-November 2026, which decides the
// months already due, and then creates a tax-free fee article, the year and one class with a fee
// of 10000. Most tests enrol pupils, place invoices with a chosen open amount directly on their
// contracts, and then read rows by the pupil's name. One test takes the longer path through the
// billing run, a receipt and a cancelled invoice. Expected sums are in the same units as the fee.
class EscolaPropinas : public ::testing::Test {
 protected:
  LojaEscolar loja;
  int64_t ano_id = 0, turma = 0;

  void SetUp() override {
    // The clock comes first because the default first month, and the border between months due and
    // months to come, follow it.
    relogio::fixar_local("2026-11-15T10:00:00");
    loja.criar_artigo_propina(0, 2);  // exempt: the month's value is the line's price
    ano_id = loja.guardar_ano("2026/2027", "2026-09", "2027-07");
    turma = loja.guardar_turma(ano_id, "7.ª classe", "A", 10000);
  }
  // Without a filter the call is sent with null parameters, and the year is then chosen by the
  // service.
  Json propinas(const Json& filtro = nullptr) { return loja.chamar("escola.propinas", filtro); }
  Json devedores(const Json& filtro = nullptr) { return loja.chamar("escola.devedores", filtro); }
  // The row of a pupil, by name.
  static Json linha_de(const Json& grelha, const std::string& nome) {
    // Gives the first row with that name, so names must differ within a test. A pupil without a
    // row gives null, which lets a test check for absence.
    for (const Json& l : grelha["linhas"])
      if (l["nome"] == nome) return l;
    return nullptr;
  }
  // Keeps only the state of each cell, in month order, so position 0 is September and position 10
  // is July.
  static std::vector<std::string> estados(const Json& linha) {
    std::vector<std::string> r;
    for (const Json& c : linha["celulas"]) r.push_back(c["estado"]);
    return r;
  }
};

// Uses the shop without the fixture, whose SetUp would create a year. With no year at all the
// lists are empty and the year is null, but asking for a year by an unknown id is an error.
TEST(EscolaSemAnoLectivo, GrelhaEDevedoresVazios) {
  LojaEscolar loja;
  EXPECT_EQ(loja.chamar("escola.propinas"), Json({{"ano_lectivo_id", nullptr}, {"linhas", Json::array()}, {"meses", Json::array()}}));
  EXPECT_EQ(loja.chamar("escola.devedores"), Json({{"ano_lectivo_id", nullptr}, {"total", 0}, {"turmas", Json::array()}}));
  EXPECT_EQ(loja.erro("escola.propinas", {{"ano_lectivo_id", 7}}), "Registo não encontrado.");
}

// The month's value is the price less the discount, plus the tax of the line's article. 10000 at
// 50% is 5000 when exempt; with 14% added it is 5700.
TEST_F(EscolaPropinas, ValorDoMesComDescontoEIva) {
  const Json isento = loja.matricular(turma, "Aluno Isento", {{"desconto", 50}});
  const Json com_iva = loja.matricular(turma, "Aluno Com IVA", {{"desconto", 50}});
  // The line of the second pupil carries an article at 14 %.
  loja.pool().obter().executar("UPDATE avenca_linhas SET artigo_id = ? WHERE avenca_id = ?",
                               {loja.arroz, com_iva["avenca_id"].get<int64_t>()});
  // A line without price takes the article's preco1 (1 000 for Arroz, 14 %).
  const Json sem_preco = loja.matricular(turma, "Aluno Sem Preço");
  // With no price on the line the value starts from the article: 1000 plus 14% is 1140.
  loja.pool().obter().executar("UPDATE avenca_linhas SET artigo_id = ?, preco = NULL WHERE avenca_id = ?",
                               {loja.arroz, sem_preco["avenca_id"].get<int64_t>()});
  const Json g = propinas();
  EXPECT_EQ(linha_de(g, "Aluno Isento")["valor_mes"], 5000);
  EXPECT_EQ(linha_de(g, "Aluno Com IVA")["valor_mes"], 5700);
  EXPECT_EQ(linha_de(g, "Aluno Sem Preço")["valor_mes"], 1140);
  // Json compares 5000 and 5000.0 as equal, so the type is checked apart: amounts must stay whole
  // numbers.
  EXPECT_TRUE(linha_de(g, "Aluno Isento")["valor_mes"].is_number_integer());
  // Position 2 is November, the clock's month. It already counts as due, and an unbilled cell
  // carries the month's value as its total.
  EXPECT_EQ(linha_de(g, "Aluno Isento")["celulas"][2], Json({{"mes", "2026-11"}, {"estado", "POR_FACTURAR"}, {"total", 5000}}));
  EXPECT_EQ(isento["entidade_id"], linha_de(g, "Aluno Isento")["entidade_id"]);
}

// Builds one pupil for each way a row can look, then checks the cells, the sums of each row and
// the totals of the grid.
TEST_F(EscolaPropinas, EstadosDasCelulasESomas) {
  // A: billed September to December (December in advance), January's row without invoice.
  const Json a = loja.matricular(turma, "Aluno A", {{"primeiro_mes", "2026-09"}});
  const int64_t va = a["avenca_id"];
  // The last two amounts are the invoice's total and what is still open: 0 open is paid, 3000 of
  // 10000 is partly paid, and all of it open is a debt.
  const int64_t paga = loja.facturar_mes(va, "2026-09-01", 10000, 0);
  loja.facturar_mes(va, "2026-10-01", 10000, 3000);
  loja.facturar_mes(va, "2026-11-01", 10000, 10000, "A");
  loja.facturar_mes(va, "2026-12-01", 10000, 10000);
  loja.emissao_sem_factura(va, "2027-01-01");
  // The next month is set by hand to the one after January, the last with a billing row, and the
  // grid gives it back as proxima.
  loja.pool().obter().executar("UPDATE avencas SET proxima = '2027-02-01' WHERE id = ?", {va});
  // B: from October, never billed.
  const Json b = loja.matricular(turma, "Aluno B", {{"primeiro_mes", "2026-10"}});
  // C: cancelled after two billed months; D: cancelled, never billed; E: a full grant.
  const Json c = loja.matricular(turma, "Aluno C", {{"primeiro_mes", "2026-09"}});
  loja.facturar_mes(c["avenca_id"], "2026-09-01", 10000, 10000);
  loja.facturar_mes(c["avenca_id"], "2026-10-01", 10000, 0);
  // Must come after the two invoices: a cancelled enrolment keeps its row because of its billed
  // months, while Aluno D, cancelled with none, disappears.
  loja.chamar("escola.matriculaAnular", {{"id", c["id"]}});
  loja.chamar("escola.matriculaAnular", {{"id", loja.matricular(turma, "Aluno D")["id"]}});
  loja.matricular(turma, "Aluno E", {{"desconto", 100}});

  const Json g = propinas();
  EXPECT_EQ(g["ano_lectivo_id"], ano_id);
  EXPECT_EQ(g["meses"], Json({"2026-09", "2026-10", "2026-11", "2026-12", "2027-01", "2027-02", "2027-03", "2027-04",
                              "2027-05", "2027-06", "2027-07"}));
  // The four rows are A, B, C and E.
  ASSERT_EQ(g["linhas"].size(), 4u);
  for (const Json& l : g["linhas"]) EXPECT_EQ(l["celulas"].size(), 11u);
  EXPECT_TRUE(linha_de(g, "Aluno D").is_null());

  const Json la = linha_de(g, "Aluno A");
  using V = std::vector<std::string>;
  // December is a debt although the clock is in November, because it has been billed; an invoice
  // outweighs the calendar. January has a billing row without an invoice and shows as still to
  // bill, not as future.
  EXPECT_EQ(estados(la), (V{"PAGA", "PARCIAL", "ANULADA", "DIVIDA", "POR_FACTURAR", "FUTURO", "FUTURO", "FUTURO",
                            "FUTURO", "FUTURO", "FUTURO"}));
  EXPECT_EQ(la["celulas"][0], Json({{"mes", "2026-09"}, {"estado", "PAGA"}, {"total", 10000}, {"pendente", 0},
                                    {"documento_id", paga}, {"numero_doc", *loja.texto("SELECT numero_doc FROM documentos WHERE id = ?", paga)}}));
  // This cell comes from a billing row and so has the document keys, as nulls, and a total of 0.
  // An unbilled month without such a row has only three keys.
  EXPECT_EQ(la["celulas"][4], Json({{"mes", "2027-01"}, {"estado", "POR_FACTURAR"}, {"total", 0}, {"pendente", 0},
                                    {"documento_id", nullptr}, {"numero_doc", nullptr}}));
  // Paid is 10000 for September plus 7000 of October. Owed is 3000 from October plus 10000 from
  // December, hence two months since 2026-10. The cancelled November enters neither sum, and
  // January does not count as a month to bill.
  EXPECT_EQ((Json{la["pago"], la["em_divida"], la["meses_em_divida"], la["divida_desde"], la["por_facturar"]}),
            (Json{17000, 13000, 2, "2026-10", 0}));

  const Json lb = linha_de(g, "Aluno B");
  // September lies before the pupil's first month and is out of the contract. October and November
  // are due and unbilled, which gives the 2 below; an unbilled month is not a debt.
  EXPECT_EQ(estados(lb), (V{"FORA", "POR_FACTURAR", "POR_FACTURAR", "FUTURO", "FUTURO", "FUTURO", "FUTURO", "FUTURO",
                            "FUTURO", "FUTURO", "FUTURO"}));
  EXPECT_EQ(lb["celulas"][0], Json({{"mes", "2026-09"}, {"estado", "FORA"}, {"total", 10000}}));
  EXPECT_EQ((Json{lb["por_facturar"], lb["em_divida"], lb["divida_desde"]}), (Json{2, 0, nullptr}));

  const Json lc = linha_de(g, "Aluno C");
  EXPECT_EQ(lc["estado"], "ANULADA");
  // The months billed before the cancellation keep their states and the rest fall out, so nothing
  // is left to bill.
  EXPECT_EQ(estados(lc), (V{"DIVIDA", "PAGA", "FORA", "FORA", "FORA", "FORA", "FORA", "FORA", "FORA", "FORA", "FORA"}));
  EXPECT_EQ(lc["por_facturar"], 0);

  const Json le = linha_de(g, "Aluno E");
  EXPECT_EQ(le["valor_mes"], 0);
  EXPECT_TRUE(le["avenca_id"].is_null());
  // A full grant has no contract and no amounts, so its cells hold only the month and the state.
  EXPECT_EQ(le["celulas"][5], Json({{"mes", "2027-02"}, {"estado", "BOLSA"}}));
  EXPECT_EQ(estados(le), V(11, "BOLSA"));

  // Owed is 13000 from A plus 10000 from C; paid is 17000 plus 10000. The two months to bill are
  // B's, so only B's contract is listed as due.
  EXPECT_EQ(g["totais"], Json({{"em_divida", 23000}, {"pago", 27000}, {"meses_por_facturar", 2}}));
  EXPECT_EQ(g["avencas_por_facturar"], Json::array({b["avenca_id"]}));
  // Row keys: the query's columns, then the grid's own.
  EXPECT_EQ(la.size(), 19u);
  EXPECT_EQ(la["turma"], "7.ª classe A");
  EXPECT_EQ(la["proxima"], "2027-02-01");
  EXPECT_EQ(la["propina_activa"], 1);
}

// Only billed months with something open make a debtor: Ema, with 0 open, is left out, and so is
// the class from SetUp, which has no pupils.
TEST_F(EscolaPropinas, DevedoresPorTurmaDividaMaisAntigaPrimeiro) {
  // The 10th class is created first and also sorts first as plain text, so finding the 9th ahead
  // of it below rules out both of those orders.
  const int64_t dez = loja.guardar_turma(ano_id, "10.ª classe", "A", 10000);
  const int64_t nove = loja.guardar_turma(ano_id, "9.ª classe", "A", 10000);
  struct Divida {
    int64_t turma;
    const char* nome;
    const char* periodo;
    int64_t pendente;
  } dividas[] = {
      {dez, "Ana", "2026-09-01", 1000},  {nove, "Bruno", "2026-11-01", 5000}, {nove, "Carla", "2026-10-01", 2000},
      {nove, "Dora", "2026-10-01", 9000}, {nove, "Ema", "2026-10-01", 0},
  };
  for (const auto& d : dividas) {
    const Json m = loja.matricular(d.turma, d.nome, {{"primeiro_mes", "2026-09"}});
    loja.facturar_mes(m["avenca_id"], d.periodo, 10000, d.pendente);
  }
  const Json r = devedores();
  ASSERT_EQ(r["turmas"].size(), 2u);
  const Json& g9 = r["turmas"][0];
  // 16000 is 5000 from Bruno, 2000 from Carla and 9000 from Dora.
  EXPECT_EQ((Json{g9["turma_id"], g9["turma"], g9["total"]}), (Json{nove, "9.ª classe A", 16000}));
  Json ordem = Json::array();
  for (const Json& a : g9["alunos"]) ordem.push_back({a["nome"], a["desde"], a["valor"]});
  // The oldest debt comes first, and within October the larger one: Dora's 9000 stands before
  // Carla's 2000. Bruno owes more than Carla but only since November, so he is last.
  EXPECT_EQ(ordem, Json({{"Dora", "2026-10", 9000}, {"Carla", "2026-10", 2000}, {"Bruno", "2026-11", 5000}}));
  EXPECT_EQ(g9["alunos"][0].size(), 6u);
  EXPECT_EQ(g9["alunos"][0]["meses"], 1);
  EXPECT_TRUE(g9["alunos"][0]["telefone"].is_null());
  EXPECT_EQ(r["turmas"][1]["turma_id"], dez);
  EXPECT_EQ(r["total"], 17000);

  // One class only; a class of another year gives the year's months and no rows.
  EXPECT_EQ(devedores({{"turma_id", dez}})["total"], 1000);
  const int64_t outro = loja.guardar_turma(loja.guardar_ano("2025/2026", "2025-09", "2026-07"), "1.ª classe", "A", 0);
  const Json vazia = propinas({{"turma_id", outro}});
  EXPECT_EQ(vazia["meses"].size(), 11u);
  EXPECT_EQ(vazia["linhas"], Json::array());
  EXPECT_EQ(vazia["totais"], Json({{"em_divida", 0}, {"pago", 0}, {"meses_por_facturar", 0}}));
}

// Two pupils billed for two months by the contracts' run, one invoice settled
// by a receipt and another cancelled: the grid shows each in its cell, and a
// second run bills nothing again.
TEST_F(EscolaPropinas, PontaAPontaComFacturacaoReciboEAnulacao) {
  relogio::fixar_local("2026-10-20T09:00:00");
  // SetUp made the article exempt. The tax has to be set before the billing run so that the
  // invoices come out at 11400 and, with the 50% discount, 5700.
  loja.pool().obter().executar("UPDATE artigos SET taxa_iva_id = 1 WHERE referencia = 'PROP'");
  const Json ana = loja.matricular(turma, "Ana Exemplo", {{"primeiro_mes", "2026-09"}});
  const Json rui = loja.matricular(turma, "Rui Exemplo", {{"primeiro_mes", "2026-09"}, {"desconto", 50}});
  // A run over all contracts leaves the school's alone.
  EXPECT_EQ(loja.chamar("avencas.emitir", {{"ate", "2026-10-31"}})["emitidos"], Json::array());
  const Json ids = {ana["avenca_id"], rui["avenca_id"]};
  const Json r = loja.chamar("avencas.emitir", {{"ids", ids}, {"ate", "2026-10-31"}});
  ASSERT_EQ(r["erros"], Json::array()) << r.dump();
  // Two pupils with two months each. The limit of 31 October takes in the periods of 1 September
  // and 1 October but not that of 1 November.
  ASSERT_EQ(r["emitidos"].size(), 4u);
  // Finds the invoice by contract and period. The result is dereferenced unchecked, so it may be
  // used only for months the run has billed.
  auto factura = [&](const Json& m, const char* periodo) {
    return *loja.pool().obter().inteiro("SELECT documento_id FROM avenca_emissoes WHERE avenca_id = ? AND periodo = ?",
                                        {m["avenca_id"].get<int64_t>(), periodo});
  };
  const int64_t ana_set = factura(ana, "2026-09-01");
  EXPECT_EQ(loja.inteiro("SELECT total FROM documentos WHERE id = ?", ana_set), 11400);
  EXPECT_EQ(loja.inteiro("SELECT total FROM documentos WHERE id = ?", factura(rui, "2026-10-01")), 5700);
  const Json doc = loja.chamar("documentos.obter", {{"id", ana_set}});
  // The billing run fills {periodo} with the month's name and year, in the line and in the notes
  // alike.
  EXPECT_EQ(doc["linhas"][0]["descricao"], "Propina Setembro 2026 — 7.ª classe A");
  EXPECT_EQ(doc["documento"]["observacoes"], "Propina de Setembro 2026 — Ana Exemplo, 7.ª classe A, ano lectivo 2026/2027");

  // The amount settled and the payment are both the full 11400, which leaves nothing open on the
  // September invoice.
  loja.emitir({{"tipo", "RC"},
               {"entidade_id", ana["entidade_id"]},
               {"liquidar", {{{"documento_id", ana_set}, {"valor", 11400}}}},
               {"pagamentos", {LojaEscolar::pagamento("NU", 11400)}}});
  loja.chamar("documentos.anular", {{"id", factura(rui, "2026-09-01")}, {"motivo", "Propina lançada em duplicado"}});

  const Json g = propinas();
  using V = std::vector<std::string>;
  const V de_ana = estados(linha_de(g, "Ana Exemplo")), de_rui = estados(linha_de(g, "Rui Exemplo"));
  // Only the first three cells are compared. With the clock in October, November is already the
  // future.
  EXPECT_EQ(V(de_ana.begin(), de_ana.begin() + 3), (V{"PAGA", "DIVIDA", "FUTURO"}));
  EXPECT_EQ(V(de_rui.begin(), de_rui.begin() + 3), (V{"ANULADA", "DIVIDA", "FUTURO"}));
  // Owed are the two October invoices. Rui's cancelled September is neither owed nor paid, and it
  // does not return as a month to bill.
  EXPECT_EQ(g["totais"], Json({{"em_divida", 11400 + 5700}, {"pago", 11400}, {"meses_por_facturar", 0}}));
  EXPECT_EQ(devedores()["total"], 17100);

  // The second run also covers the month of the cancelled invoice: cancelling does not open that
  // period again.
  const Json outra = loja.chamar("avencas.emitir", {{"ids", ids}, {"ate", "2026-10-31"}});
  EXPECT_EQ(outra, Json({{"emitidos", Json::array()}, {"erros", Json::array()}}));
}

// A page of the grid: the search (name or NIF, any letter case) and the page
// cut the rows sent, in the grid's order; the count is the rows found, and the
// totals and the contracts due stay the whole list's.
TEST_F(EscolaPropinas, PaginaEProcuraSoCortamAsLinhas) {
  const char* nomes[] = {"Ana Lopes", "Bruno Lopes", "Carla Dias", "João Lopes", "Zé Lopes"};
  for (const char* n : nomes) {
    const Json m = loja.matricular(turma, n, {{"primeiro_mes", "2026-09"}});
    // Each pupil pays 6000 of September and owes 4000; October and November stay unbilled.
    loja.facturar_mes(m["avenca_id"], "2026-09-01", 10000, 4000);
  }
  loja.pool().obter().executar("UPDATE entidades SET nif = '004455667LA031' WHERE nome = 'Carla Dias'");
  // The whole grid serves as the reference, so it is read after the last change to the data.
  const Json todas = propinas();
  const auto nomes_de = [](const Json& g) {
    std::vector<std::string> r;
    for (const Json& l : g["linhas"]) r.push_back(l["nome"]);
    return r;
  };
  // desde counts from 0 and applies after the search: LOPES finds four rows, and skipping one and
  // taking two gives Bruno and João. A search is trimmed, and one that finds nobody gives no rows
  // and a count of 0, not an error.
  struct Caso {
    Json filtro;
    std::vector<std::string> linhas;
    int64_t achadas;
  } casos[] = {
      {{{"limite", 2}}, {"Ana Lopes", "Bruno Lopes"}, 5},
      {{{"desde", 4}, {"limite", 2}}, {"Zé Lopes"}, 5},
      {{{"q", "  LOPES "}, {"desde", 1}, {"limite", 2}}, {"Bruno Lopes", "João Lopes"}, 4},
      {{{"q", "joão"}}, {"João Lopes"}, 1},
      {{{"q", "la031"}}, {"Carla Dias"}, 1},
      {{{"q", "ninguém"}, {"limite", 200}}, {}, 0},
  };
  for (const Caso& c : casos) {
    const Json g = propinas(c.filtro);
    EXPECT_EQ(nomes_de(g), c.linhas) << c.filtro.dump();
    EXPECT_EQ(g["total_linhas"], c.achadas) << c.filtro.dump();
    // alunos stays at 5 whatever the search finds, whereas total_linhas follows it.
    EXPECT_EQ(g["alunos"], 5) << c.filtro.dump();
    EXPECT_EQ(g["totais"], todas["totais"]) << c.filtro.dump();
    EXPECT_EQ(g["avencas_por_facturar"], todas["avencas_por_facturar"]) << c.filtro.dump();
  }
  // Five pupils owe 4000 and have paid 6000 each, and each has two months to bill.
  EXPECT_EQ(todas["totais"], Json({{"em_divida", 20000}, {"pago", 30000}, {"meses_por_facturar", 10}}));
  // A row of a page is the row of the whole grid.
  EXPECT_EQ(propinas({{"desde", 3}, {"limite", 1}})["linhas"][0], todas["linhas"][3]);
}

}  // namespace
}  // namespace mercalo
