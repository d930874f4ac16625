/*
 * Tests the treasury: movements, transfers between accounts, cancellations, accounts, cost centres
 * and the reports built from them. Amounts are whole cents, and the direction comes from the type
 * ENTRADA or SAIDA, never from the sign. A cancelled movement stays in its table with a mark and a
 * reason, and totals and balances leave it out. Most tests write through the service methods and
 * read the tables or a report back; rows go in by SQL where the service would refuse them or does
 * not create them.
 */
#include <gtest/gtest.h>

#include "apoio/loja_de_teste.h"
#include "core/dinheiro.h"

namespace mercalo {
namespace {

class Tesouraria : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  void SetUp() override { loja.entrar_como_admin(); }

  // The id must exist, as the row is used without looking whether one was found.
  Json movimento(int64_t id) { return *loja.pool().obter().linha("SELECT * FROM movimentos_tesouraria WHERE id = ?", {id}); }
  int64_t contar(const std::string& sql) { return *loja.pool().obter().inteiro(sql); }
  // Records money coming into account 1 and returns the id. The keys of extra are merged last and
  // can add a date, a document or a cost centre.
  int64_t entrada(int64_t valor, Json extra = Json::object()) {
    Json m = {{"tipo", "ENTRADA"}, {"conta_id", 1}, {"valor", valor}, {"descricao", "Reforço"}};
    m.update(extra);
    return loja.chamar("tesouraria.movimento", m)["id"];
  }
};

TEST_F(Tesouraria, TransferenciaGravaDuasMetadesEAnularUmaAnulaAmbas) {
  // The id returned is that of the outgoing half, which is written first. Both halves carry it in
  // "transferencia", and that is how one finds the other.
  const int64_t saida = loja.chamar("tesouraria.transferencia", {{"de_conta", 1}, {"para_conta", 2}, {"valor", 250000}})["id"];
  const Json metades = loja.pool().obter().linhas(
      "SELECT conta_id, tipo, valor, descricao, transferencia FROM movimentos_tesouraria ORDER BY id");
  ASSERT_EQ(metades.size(), 2u);
  EXPECT_EQ(metades[0], (Json{{"conta_id", 1}, {"tipo", "SAIDA"}, {"valor", 250000},
                              {"descricao", "Transferência Caixa Principal → Banco"}, {"transferencia", saida}}));
  EXPECT_EQ(metades[1], (Json{{"conta_id", 2}, {"tipo", "ENTRADA"}, {"valor", 250000},
                              {"descricao", "Transferência Caixa Principal → Banco"}, {"transferencia", saida}}));

  // Cancels through the incoming half, whose id follows directly. Both rows get the mark and the
  // same trimmed reason.
  loja.chamar("tesouraria.anular", {{"id", saida + 1}, {"motivo", "  Engano  "}});
  EXPECT_EQ(contar("SELECT COUNT(*) FROM movimentos_tesouraria WHERE anulado = 1 AND motivo_anulacao = 'Engano'"), 2);
  // The outgoing half was never cancelled by itself, yet it counts as cancelled already.
  EXPECT_EQ(loja.erro("tesouraria.anular", {{"id", saida}, {"motivo", "Outra vez"}}), "O movimento já está anulado.");
  EXPECT_EQ(loja.erro("tesouraria.anular", {{"id", 999}, {"motivo", "Outra vez"}}), "Registo não encontrado.");

  // A description sent is kept with its blanks.
  const int64_t outra = loja.chamar("tesouraria.transferencia",
                                    {{"de_conta", 2}, {"para_conta", 1}, {"valor", 1}, {"descricao", " Depósito "}})["id"];
  EXPECT_EQ(movimento(outra)["descricao"], " Depósito ");
}

TEST_F(Tesouraria, RecusasNadaGravam) {
  // The types are compared with their case, so "entrada" and "banco" are refused. A lone no-break
  // space is an empty description. The two tesouraria.anular rows name a movement that does not
  // exist and still get the message about the reason, so the reason is checked first; " ab " is
  // too short once trimmed.
  struct Caso {
    const char* metodo;
    Json params;
    const char* erro;
  } casos[] = {
      {"tesouraria.transferencia", {{"de_conta", 1}, {"para_conta", 1}, {"valor", 5}},
       "Escolha contas diferentes e um valor positivo."},
      {"tesouraria.transferencia", {{"de_conta", 1}, {"para_conta", 2}, {"valor", 0}},
       "Escolha contas diferentes e um valor positivo."},
      {"tesouraria.movimento", {{"tipo", "entrada"}, {"conta_id", 1}, {"valor", 5}, {"descricao", "x"}},
       "Tipo de movimento inválido."},
      {"tesouraria.movimento", {{"tipo", "SAIDA"}, {"conta_id", 1}, {"valor", -5}, {"descricao", "x"}},
       "Indique o valor e a descrição."},
      {"tesouraria.movimento", {{"tipo", "SAIDA"}, {"conta_id", 1}, {"valor", 5}, {"descricao", " \u00A0"}},
       "Indique o valor e a descrição."},
      {"tesouraria.contaGuardar", {{"descricao", "BFA"}, {"tipo", "banco"}}, "Indique a descrição e o tipo da conta."},
      {"tesouraria.contaGuardar", {{"id", 77}, {"descricao", "BFA"}, {"tipo", "BANCO"}}, "Registo não encontrado."},
      {"tesouraria.centroGuardar", {{"descricao", ""}, {"tipo", "DESPESA"}}, "Indique a descrição e o tipo."},
      {"tesouraria.centroGuardar", {{"id", 77}, {"descricao", "Frete"}, {"tipo", "DESPESA"}}, "Registo não encontrado."},
      {"tesouraria.anular", {{"id", 1}, {"motivo", " ab "}}, "Indique o motivo da anulação."},
      {"tesouraria.anular", {{"id", 1}, {"motivo", "é"}}, "Indique o motivo da anulação."},
  };
  for (const auto& c : casos) EXPECT_EQ(loja.erro(c.metodo, c.params), c.erro) << c.metodo << c.params;
  EXPECT_EQ(contar("SELECT COUNT(*) FROM movimentos_tesouraria"), 0);
  // The 2 accounts and 11 cost centres come with the installation. A higher count would mean that
  // a refused row was saved.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM contas"), 2);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM centros_custo"), 11);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM auditoria WHERE entidade IN ('contas', 'centros_custo')"), 0);
}

TEST_F(Tesouraria, ContasECentrosGuardados) {
  const int64_t conta = loja.chamar("tesouraria.contaGuardar", {{"descricao", " BAI "}, {"tipo", "BANCO"}})["id"];
  // Opening balance and active flag were not sent: a new account starts at 0 and active.
  EXPECT_EQ(*loja.pool().obter().linha("SELECT descricao, saldo_inicial, ativo FROM contas WHERE id = ?", {conta}),
            (Json{{"descricao", "BAI"}, {"saldo_inicial", 0}, {"ativo", 1}}));
  loja.chamar("tesouraria.contaGuardar",
              {{"id", conta}, {"descricao", "BAI"}, {"tipo", "BANCO"}, {"saldo_inicial", 900}, {"ativo", false}});
  EXPECT_EQ(*loja.pool().obter().linha("SELECT saldo_inicial, ativo FROM contas WHERE id = ?", {conta}),
            (Json{{"saldo_inicial", 900}, {"ativo", 0}}));

  const int64_t centro =
      loja.chamar("tesouraria.centroGuardar", {{"descricao", "Frete"}, {"tipo", "DESPESA"}, {"ativo", false}})["id"];
  // The active flag is ignored when a cost centre is created and takes effect only on an edit, as
  // the next call shows.
  EXPECT_EQ(contar("SELECT ativo FROM centros_custo WHERE id = " + std::to_string(centro)), 1);
  loja.chamar("tesouraria.centroGuardar", {{"id", centro}, {"descricao", "Frete"}, {"tipo", "DESPESA"}, {"ativo", false}});
  EXPECT_EQ(contar("SELECT ativo FROM centros_custo WHERE id = " + std::to_string(centro)), 0);

  const Json centros = loja.chamar("tesouraria.centros");
  // The 11 installed ones plus Frete, which has just been made inactive and is still listed.
  ASSERT_EQ(centros.size(), 12u);
  EXPECT_EQ(centros.front()["descricao"], "Combustível");
  EXPECT_EQ(centros.back()["descricao"], "Reforço de caixa");
}

TEST_F(Tesouraria, MovimentoDataEDocumento) {
  // The expected date is null where the movement should fall back to the current day.
  struct Caso {
    Json extra;
    Json data;
    Json documento;
  } casos[] = {
      {{{"data", " 2025-02-28 "}, {"documento", " FT 12 "}}, "2025-02-28", "FT 12"},
      {{{"data", "  "}, {"documento", "  "}}, nullptr, nullptr},
      {Json::object(), nullptr, nullptr},
  };
  for (const auto& c : casos) {
    const Json m = movimento(entrada(100, c.extra));
    // Without a date, or with a blank one, the day is taken from the first ten characters of the
    // movement's own timestamp: 2025-03-07T10:00:00 gives 2025-03-07.
    EXPECT_EQ(m["data"], c.data.is_null() ? Json(m["data_hora"].get<std::string>().substr(0, 10)) : c.data);
    EXPECT_EQ(m["documento"], c.documento);
  }
}

TEST_F(Tesouraria, AnularDesfazPagamentoDeSalarioPelaReferencia) {
  // Only "RH-" in capitals followed by a number and nothing else points to a payroll run. RH-12
  // reopens run 12; RH-12x has something after the number and leaves it paid.
  struct Caso {
    const char* documento;
    bool desfaz;
  } casos[] = {{"RH-12", true}, {"RH-", false}, {"RH-x", false}, {"rh-12", false}, {"RH-12x", false}};
  loja.pool().obter().executar(
      "INSERT INTO rh_processamentos (id, ano, mes, data, utilizador_id, pago) VALUES (12, 2025, 1, '2025-01-31', 1, 1)");
  for (const auto& c : casos) {
    // Set back to paid each time. The first row clears the flag, and the following rows would
    // otherwise fail for that reason alone.
    loja.pool().obter().executar("UPDATE rh_processamentos SET pago = 1 WHERE id = 12");
    const int64_t id = entrada(100, {{"documento", c.documento}});
    loja.chamar("tesouraria.anular", {{"id", id}, {"motivo", "Pago em duplicado"}});
    // The movement is cancelled in every case, whether or not its document leads to a payroll run.
    EXPECT_EQ(movimento(id)["anulado"], 1) << c.documento;
    EXPECT_EQ(contar("SELECT pago FROM rh_processamentos WHERE id = 12"), c.desfaz ? 0 : 1) << c.documento;
  }
}

TEST_F(Tesouraria, AnulacoesEmCorridaSoUmaPassa) {
  const int64_t id = entrada(500000);
  const auto respostas = loja.rajada(6, "tesouraria.anular", {{"id", id}, {"motivo", "Em duplicado"}});
  // Answers are counted by message, and the empty message stands for success: 1 accepted and 5
  // refused make the 6 calls.
  EXPECT_EQ(respostas, (std::map<std::string, int>{{"", 1}, {"O movimento já está anulado.", 5}}));
}

TEST_F(Tesouraria, ResumoMensalPorCentroEFluxoDeixamDeForaOsAnulados) {
  // The data for all the reports below: 1000 in and 400 out in March, 200 in during May with no
  // cost centre, and 999 in March that is cancelled at once.
  entrada(1000, {{"data", "2024-03-10"}, {"centro_custo_id", 1}});
  loja.chamar("tesouraria.movimento", {{"tipo", "SAIDA"}, {"conta_id", 2}, {"valor", 400}, {"descricao", "Gasóleo"},
                                       {"centro_custo_id", 2}, {"data", "2024-03-20"}});
  entrada(200, {{"data", "2024-05-01"}});
  const int64_t anulado = entrada(999, {{"data", "2024-03-11"}, {"centro_custo_id", 1}});
  loja.chamar("tesouraria.anular", {{"id", anulado}, {"motivo", "Engano"}});

  // March shows 1000 and not 1999, as the cancelled entry is left out. Months without movements do
  // not appear.
  EXPECT_EQ(loja.chamar("tesouraria.resumoMensal", {{"ano", "2024"}}),
            (Json{{{"mes", "03"}, {"entradas", 1000}, {"saidas", 400}}, {{"mes", "05"}, {"entradas", 200}, {"saidas", 0}}}));
  // The year is compared as text. "24" matches nothing and gives an empty list, while a number is
  // refused as a parameter of the wrong type.
  EXPECT_EQ(loja.chamar("tesouraria.resumoMensal", {{"ano", "24"}}), Json::array());
  EXPECT_EQ(loja.erro("tesouraria.resumoMensal", {{"ano", 2024}}).rfind("Parâmetros inválidos: ", 0), 0u);

  const Json por_centro = loja.chamar("tesouraria.porCentro", {{"de", "2024-01-01"}, {"ate", "2024-12-31"}});
  // The entry without a cost centre is not dropped: it gets a line of its own, so the lines still
  // cover every valid movement.
  EXPECT_EQ(por_centro["centros"],
            (Json{{{"rubrica", "Água e electricidade"}, {"tipo", "ENTRADA"}, {"total", 1000}, {"movimentos", 1}},
                  {{"rubrica", "Combustível"}, {"tipo", "SAIDA"}, {"total", 400}, {"movimentos", 1}},
                  {{"rubrica", "(sem centro de custo)"}, {"tipo", "ENTRADA"}, {"total", 200}, {"movimentos", 1}}}));
  EXPECT_EQ(por_centro["contas"], (Json{{{"conta", "Caixa Principal"}, {"entradas", 1200}, {"saidas", 0}},
                                        {{"conta", "Banco"}, {"entradas", 0}, {"saidas", 400}}}));

  // The period starts one day after the first entry and ends before the one in May.
  const Json fluxo = loja.chamar("tesouraria.fluxo", {{"de", "2024-03-11"}, {"ate", "2024-04-30"}});
  EXPECT_EQ(fluxo["movimentos"].size(), 2u);
  // The cancelled movement is still listed, with its mark, although it adds nothing to the totals.
  EXPECT_EQ(fluxo["movimentos"][1]["anulado"], 1);
  // The 1000 of 10 March becomes the opening balance, 400 goes out inside the period, and 1000 + 0
  // − 400 = 600 remains. The forecast is the same here.
  EXPECT_EQ((Json{fluxo["saldo_inicial"], fluxo["entradas"], fluxo["saidas"], fluxo["saldo_final"], fluxo["previsao"]}),
            (Json{1000, 0, 400, 600, 600}));
  const Json contas = loja.chamar("tesouraria.contas");
  // Account balances look at all dates, so May is included: 1000 + 200 = 1200. The second account
  // may go below zero.
  EXPECT_EQ((Json{contas[0]["saldo"], contas[1]["saldo"]}), (Json{1200, -400}));
}

// Every amount the treasury stores is within the money bounds: a larger one is
// refused, naming its field, before anything is written.
TEST_F(Tesouraria, ValoresForaDosLimitesRecusadosSemGravar) {
  // The end shared by all the messages, with a true minus sign and no-break spaces between the
  // thousands. The bound shown is 9007199254740992 cents, which is 2 to the power of 53.
  const std::string fora = "entre \u221290\u00a0071\u00a0992\u00a0547\u00a0409,92 e 90\u00a0071\u00a0992\u00a0547\u00a0409,92 Kz.";
  const int64_t acima = kCentimosMaximos + 1;
  // INT64_MIN gets the message about the bounds and not the one about a positive value, so the
  // bounds are checked before the sign. The last row edits an existing account, to cover the
  // update as well as the creation.
  struct Caso {
    const char* metodo;
    Json params;
    std::string erro;
  } casos[] = {
      {"tesouraria.movimento", {{"tipo", "ENTRADA"}, {"conta_id", 1}, {"valor", INT64_MAX}, {"descricao", "x"}},
       "Valor inválido em valor: " + fora},
      {"tesouraria.movimento", {{"tipo", "SAIDA"}, {"conta_id", 1}, {"valor", acima}, {"descricao", "x"}},
       "Valor inválido em valor: " + fora},
      {"tesouraria.movimento", {{"tipo", "SAIDA"}, {"conta_id", 1}, {"valor", INT64_MIN}, {"descricao", "x"}},
       "Valor inválido em valor: " + fora},
      {"tesouraria.transferencia", {{"de_conta", 1}, {"para_conta", 2}, {"valor", INT64_MAX}},
       "Valor inválido em valor: " + fora},
      {"tesouraria.contaGuardar", {{"descricao", "BAI"}, {"tipo", "BANCO"}, {"saldo_inicial", INT64_MAX}},
       "Valor inválido em saldo inicial: " + fora},
      {"tesouraria.contaGuardar", {{"id", 1}, {"descricao", "Caixa"}, {"tipo", "CAIXA"}, {"saldo_inicial", -acima}},
       "Valor inválido em saldo inicial: " + fora},
  };
  for (const auto& c : casos) EXPECT_EQ(loja.erro(c.metodo, c.params), c.erro) << c.metodo << c.params;
  EXPECT_EQ(contar("SELECT COUNT(*) FROM movimentos_tesouraria"), 0);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM contas"), 2);
  // Shows that the refused edit left the opening balance of account 1 alone.
  EXPECT_EQ(contar("SELECT SUM(saldo_inicial) FROM contas"), 0);

  // The bound itself is an amount like any other.
  entrada(kCentimosMaximos);
  EXPECT_EQ(loja.chamar("tesouraria.contas")[0]["saldo"], kCentimosMaximos);
}

// Movements written before the bounds existed: every report still answers,
// its totals at the end of the range instead of an "integer overflow".
TEST_F(Tesouraria, MovimentosEnormesDeAntesNaoImpedemOsRelatorios) {
  // Goes in by SQL because tesouraria.movimento would refuse the amount. Two rows are needed: one
  // still fits in 64 bits, but the sum of two does not.
  for (int i = 0; i < 2; ++i)
    loja.pool().obter().executar(
        "INSERT INTO movimentos_tesouraria (data, data_hora, conta_id, tipo, valor, descricao, utilizador_id) "
        "VALUES ('2025-03-07', '2025-03-07T10:00:00', 1, 'ENTRADA', ?, 'Enorme', 1)",
        {INT64_MAX});
  // Has no date and so takes the shop's current day, which has to fall in March 2025 for the
  // checks below: three movements in the year and a single month, 03.
  entrada(500);

  // The true sum is twice INT64_MAX plus 500. The balance stops at INT64_MAX and does not wrap
  // round to a negative number.
  EXPECT_EQ(loja.chamar("tesouraria.contas")[0]["saldo"], INT64_MAX);
  const Json fluxo = loja.chamar("tesouraria.fluxo", {{"de", "2025-01-01"}, {"ate", "2025-12-31"}});
  EXPECT_EQ(fluxo["movimentos"].size(), 3u);
  EXPECT_EQ((Json{fluxo["entradas"], fluxo["saldo_final"], fluxo["previsao"]}), (Json{INT64_MAX, INT64_MAX, INT64_MAX}));
  const Json mensal = loja.chamar("tesouraria.resumoMensal", {{"ano", "2025"}});
  ASSERT_EQ(mensal.size(), 1u);
  EXPECT_EQ((Json{mensal[0]["mes"], mensal[0]["entradas"], mensal[0]["saidas"]}), (Json{"03", INT64_MAX, 0}));
  const Json por_centro = loja.chamar("tesouraria.porCentro", {{"de", "2025-01-01"}, {"ate", "2025-12-31"}});
  // None of the three movements has a cost centre, so the first line holds them all.
  EXPECT_EQ(por_centro["centros"][0]["total"], INT64_MAX);
  EXPECT_EQ(por_centro["contas"][0]["entradas"], INT64_MAX);

  // And the huge ones can be cancelled from the list.
  const int64_t enorme = fluxo["movimentos"][0]["origem_id"];
  loja.chamar("tesouraria.anular", {{"id", enorme}, {"motivo", "Valor errado"}});
  loja.chamar("tesouraria.anular", {{"id", enorme + 1}, {"motivo", "Valor errado"}});
  // The small entry comes out exact again: balances are worked out from the valid movements, so
  // reaching the limit earlier leaves no trace.
  EXPECT_EQ(loja.chamar("tesouraria.contas")[0]["saldo"], 500);
}

}  // namespace
}  // namespace mercalo
