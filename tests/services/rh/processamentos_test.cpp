// Runs after processing: the list with its figures, one run with its
// payslips, cancelling and paying through the treasury and back, the
// remuneration map, and two workstations that pay or cancel one run at once.
#include <gtest/gtest.h>

#include <string>

#include "apoio/rh_de_teste.h"
#include "db/recusas.h"

namespace mercalo {
namespace {

using teste::LojaRh;

// Follows a processed month through the rest of its life by RPC calls, checking both the answers
// and the rows left in the tables. A run can be paid, which writes a treasury movement, and
// cancelled only while unpaid; cancelling the movement in the treasury makes it unpaid again.
// Cancelling the run releases the month's changes and lets the month be processed anew under
// another id. The other tests read runs back as a list, as payslips and as a remuneration map, and
// the last one sends competing requests against a single run.
const Json kMarcoRuns = {{"ano", 2026}, {"mes", 3}};
const char* const kRunJaPago = "Os salários deste mês já foram pagos. Anule primeiro o movimento de pagamento na tesouraria.";
const char* const kRunNaoPagavel = "Este processamento não pode ser pago (anulado ou já pago).";

// Creates the account a payment is drawn on and returns its id. A payment needs a real one, as an
// unknown account is refused by the foreign key.
int64_t conta_rh(LojaRh& rh) {
  return rh.loja.pool().obter().inserir("INSERT INTO contas (descricao) VALUES ('Banco')");
}

// Takes one month through every state in order: processed, paid, payment cancelled, run cancelled,
// processed again, paid again. Each step needs the state left by the one before, so the calls
// cannot be reordered.
TEST(RhProcessamentos, PagarAnularEVoltarAtras) {
  LojaRh rh;
  rh.funcionario({{"nome", "Ana Exemplo"}, {"salario_base", 30000000}, {"sub_alimentacao", 3500000}});
  // An advance of an inactive employee: its instalment is closed with the month, on no payslip.
  const int64_t saida = rh.funcionario({{"nome", "Saída"}, {"salario_base", 100}});
  // Has to come before the run, because a processed month accepts no more changes. With one
  // instalment it leaves a single '102' change in March.
  rh.loja.chamar("rh.adiantamento", {{"funcionario_id", saida}, {"valor", 900}, {"parcelas", 1}, {"ano", 2026}, {"mes", 3}});
  rh.loja.chamar("rh.alteracaoGuardar", {{"funcionario_id", saida}, {"ano", 2026}, {"mes", 3}, {"rubrica", "015"}, {"valor", 5}});
  rh.loja.chamar("rh.funcionarioGuardar", {{"id", saida}, {"nome", "Saída"}, {"ativo", false}});
  EXPECT_EQ(rh.loja.chamar("rh.processar", kMarcoRuns)["total_liquido"], 27660900);
  // Both belong to the inactive employee: the instalment and the '015' change. The net total above
  // is that of the other employee alone.
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_alteracoes WHERE processado = 1"), 2);
  const int64_t conta = conta_rh(rh);

  // The reason is checked before the run is looked up, so the unknown id 99 gets the same answer
  // as 1. It is measured after trimming: " ab " has four characters but only two count.
  for (const int64_t id : {1, 99})
    EXPECT_EQ(rh.loja.erro("rh.anular", {{"id", id}, {"motivo", " ab "}}), "Indique o motivo.");
  EXPECT_EQ(rh.loja.erro("rh.pagar", {{"id", 99}, {"conta_id", conta}}), "Registo não encontrado.");
  // The account is rejected by the database itself, and the check below shows that the refused
  // payment did not leave the run marked as paid.
  EXPECT_EQ(rh.loja.erro("rh.pagar", {{"id", 1}, {"conta_id", 999}}), db::kFraseChaveEstrangeira);
  EXPECT_EQ(rh.contar("SELECT pago FROM rh_processamentos WHERE id = 1"), 0);

  EXPECT_EQ(rh.loja.chamar("rh.pagar", {{"id", 1}, {"conta_id", conta}}), nullptr);
  const Json mov = *rh.loja.pool().obter().linha(
      "SELECT id, conta_id, tipo, valor, descricao, documento, centro_custo_id, anulado FROM movimentos_tesouraria");
  const int64_t salarios = rh.contar("SELECT id FROM centros_custo WHERE descricao = 'Salários'");
  // The movement's id is compared with itself because its value does not matter here; the other
  // fields are fixed. The amount is the run's net total and the document is "RH-" plus the run id,
  // which later queries use to find the movement.
  EXPECT_EQ(mov, (Json{{"id", mov["id"]}, {"conta_id", conta}, {"tipo", "SAIDA"}, {"valor", 27660900},
                       {"descricao", "Salários 03/2026"}, {"documento", "RH-1"}, {"centro_custo_id", salarios},
                       {"anulado", 0}}));
  // Once paid, the run refuses a second payment and a cancellation, and the single movement
  // counted below shows that neither attempt wrote another.
  EXPECT_EQ(rh.loja.erro("rh.pagar", {{"id", 1}, {"conta_id", conta}}), kRunNaoPagavel);
  EXPECT_EQ(rh.loja.erro("rh.anular", {{"id", 1}, {"motivo", "Erro no subsídio"}}), kRunJaPago);
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM movimentos_tesouraria"), 1);

  // The way back from paid is the treasury's cancellation of the movement.
  rh.loja.chamar("tesouraria.anular", {{"id", mov["id"]}, {"motivo", "Pago à conta errada"}});
  // The treasury's cancellation also cleared the flag on the run, without which the next call
  // would be refused as already paid.
  EXPECT_EQ(rh.contar("SELECT pago FROM rh_processamentos WHERE id = 1"), 0);
  EXPECT_EQ(rh.loja.chamar("rh.anular", {{"id", 1}, {"motivo", "  Erro no subsídio  "}}), nullptr);
  // The surrounding spaces are gone from the reason, both in the audit detail and in
  // motivo_anulacao.
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM auditoria WHERE acao = 'RH_ANULAR' AND utilizador_id = 1 "
                      "AND detalhe = '03/2026: Erro no subsídio'"),
            1);
  EXPECT_EQ(*rh.loja.pool().obter().linha("SELECT estado, motivo_anulacao, pago FROM rh_processamentos WHERE id = 1"),
            (Json{{"estado", "ANULADO"}, {"motivo_anulacao", "Erro no subsídio"}, {"pago", 0}}));
  // Cancelling reopens both changes, the advance instalment included, so the next run can pick
  // them up again.
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_alteracoes WHERE processado = 0"), 2);
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_alteracoes WHERE processado = 0 AND rubrica = '102'"), 1);
  EXPECT_EQ(rh.loja.erro("rh.anular", {{"id", 1}, {"motivo", "outra vez"}}), "O processamento já está anulado.");
  EXPECT_EQ(rh.loja.erro("rh.pagar", {{"id", 1}, {"conta_id", conta}}), kRunNaoPagavel);
  // With an acceptable reason the call now gets as far as the lookup, unlike the earlier attempt
  // on the same id.
  EXPECT_EQ(rh.loja.erro("rh.anular", {{"id", 99}, {"motivo", "Erro no subsídio"}}), "Registo não encontrado.");

  EXPECT_EQ(rh.loja.chamar("rh.processar", kMarcoRuns)["id"], 2);
  // The cancelled run keeps its payslip; the new run adds its own instead of replacing it.
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_recibos WHERE processamento_id = 1"), 1);
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_recibos WHERE processamento_id = 2"), 1);
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_alteracoes WHERE processado = 0"), 0);
  // Two runs and one cancellation. The refused attempts left no audit rows.
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM auditoria WHERE acao IN ('RH_ANULAR', 'RH_PROCESSAR')"), 3);

  // Without a 'Salários' cost centre the payment has none.
  rh.executar("UPDATE centros_custo SET descricao = 'Pessoal' WHERE descricao = 'Salários'");
  // A missing cost centre does not stop the payment; the movement is stored with a null in its
  // place.
  rh.loja.chamar("rh.pagar", {{"id", 2}, {"conta_id", conta}});
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM movimentos_tesouraria WHERE documento = 'RH-2' AND centro_custo_id IS NULL "
                      "AND anulado = 0"),
            1);
}

TEST(RhProcessamentos, ListaERecibos) {
  LojaRh rh;
  EXPECT_EQ(rh.loja.chamar("rh.processamentos"), Json::array());
  rh.funcionario({{"nome", "Bruno"}, {"salario_base", 30000000}, {"sub_alimentacao", 3500000}});
  rh.funcionario({{"nome", "Ana"}, {"salario_base", 20000000}});
  rh.loja.chamar("rh.processar", kMarcoRuns);                                             // 1
  rh.loja.chamar("rh.anular", {{"id", 1}, {"motivo", "refazer"}});
  rh.loja.chamar("rh.processar", kMarcoRuns);                                             // 2
  rh.loja.chamar("rh.processar", {{"ano", 2025}, {"mes", 12}});                       // 3
  // Inserted directly to get a run without payslips, which rh.processar would refuse to create.
  rh.executar("INSERT INTO rh_processamentos (ano, mes, data, utilizador_id) VALUES (2026, 1, '2026-02-01', 1)");    // 4
  rh.executar("INSERT INTO rh_processamentos (ano, mes, data, utilizador_id) VALUES (2027, 1, '2027-02-01', 999)");  // 5

  const Json lista = rh.loja.chamar("rh.processamentos");
  Json ids = Json::array();
  for (const auto& p : lista) ids.push_back(p["id"]);
  // Latest month first and, within March 2026, the newer run before the cancelled one. Run 5,
  // stored with user 999, does not appear.
  EXPECT_EQ(ids, (Json{2, 1, 4, 3}));
  const Json& dois = lista[0];
  EXPECT_EQ(dois["utilizador"], rh.loja.pool().obter().texto("SELECT nome FROM utilizadores WHERE id = 1").value());
  EXPECT_EQ(dois["recibos"], 2);
  // By the rules of the calculation, 4834100 + 1954000 = 6788100.
  EXPECT_EQ(dois["total_irt"], rh.contar("SELECT SUM(irt) FROM rh_recibos WHERE processamento_id = 2"));
  // INSS here is both shares together: 1005000 + 2680000 for one employee and 600000 + 1600000 for
  // the other, 5885000 in all.
  EXPECT_EQ(dois["total_inss"],
            rh.contar("SELECT SUM(inss_trabalhador + inss_empregador) FROM rh_recibos WHERE processamento_id = 2"));
  // Keeps the comparison with the table from passing on two zeros.
  EXPECT_GT(dois["total_irt"].get<int64_t>(), 0);
  // Run 4 has no payslips, so its sums must come out as 0 and not as null.
  EXPECT_EQ((Json{lista[2]["recibos"], lista[2]["total_irt"], lista[2]["total_inss"], lista[2]["estado"]}),
            (Json{0, 0, 0, "PROCESSADO"}));

  const Json r = rh.loja.chamar("rh.recibos", {{"id", 2}});
  EXPECT_EQ(r["processamento"]["id"], 2);
  ASSERT_EQ(r["recibos"].size(), 2u);
  // Sorted by name, since the employees were created in the opposite order.
  EXPECT_EQ((Json{r["recibos"][0]["nome"], r["recibos"][1]["nome"]}), (Json{"Ana", "Bruno"}));
  for (const auto& recibo : r["recibos"]) {
    ASSERT_FALSE(recibo["linhas"].empty());
    // Starts again for each payslip: ids that keep rising from 0 show that its lines come in the
    // order they were written, without repeats.
    int64_t anterior = 0;
    for (const auto& l : recibo["linhas"]) {
      EXPECT_EQ(l["recibo_id"], recibo["id"]);
      EXPECT_GT(l["id"].get<int64_t>(), anterior);
      anterior = l["id"];
    }
  }
  EXPECT_EQ(r["recibos"][1]["linhas"][0]["rubrica"], "001");
  EXPECT_EQ(rh.loja.chamar("rh.recibos", {{"id", 4}})["recibos"], Json::array());
  // A payslip with no lines must still be listed, with an empty array in place of them.
  rh.executar("INSERT INTO rh_recibos (processamento_id, funcionario_id, nome) VALUES (4, 1, 'Sem linhas')");
  EXPECT_EQ(rh.loja.chamar("rh.recibos", {{"id", 4}})["recibos"][0]["linhas"], Json::array());
  EXPECT_EQ(rh.loja.erro("rh.recibos", {{"id", 42}}), "Registo não encontrado.");

  rh.loja.entrar_com({"rh.funcionarios"});
  // One set of parameters carries what all five methods need, so a refusal can only be about the
  // permission.
  for (const char* m : {"rh.processamentos", "rh.recibos", "rh.mapa", "rh.pagar", "rh.anular"})
    EXPECT_EQ(rh.loja.erro(m, {{"id", 2}, {"conta_id", 1}, {"motivo", "motivo"}}), "Sem permissão para esta operação.") << m;
}

TEST(RhProcessamentos, Mapa) {
  LojaRh rh;
  // The figures are chosen for the columns: 100000 + 50000 end up together in "outros" as 150000,
  // and only the food allowance goes over its exempt limit.
  const int64_t carla = rh.funcionario({{"nome", "Carla"}, {"salario_base", 30000000}, {"sub_alimentacao", 3500000},
                                        {"sub_transporte", 2000000}, {"sub_chefia", 100000}, {"sub_turno", 50000},
                                        {"nif", "500"}, {"provincia", "Luanda"}, {"banco", "BAI"}});
  rh.funcionario({{"nome", "Abel"}, {"salario_base", 10000000}, {"sub_alimentacao", 3000000}});
  // Puts a '102' deduction on the payslip, to show below that deductions do not get into the
  // columns.
  rh.loja.chamar("rh.adiantamento", {{"funcionario_id", carla}, {"valor", 1000}, {"parcelas", 1}, {"ano", 2026}, {"mes", 3}});
  rh.loja.chamar("rh.processar", kMarcoRuns);
  // A line whose rubric no longer exists counts nowhere.
  rh.executar("INSERT INTO rh_recibo_linhas (recibo_id, rubrica, descricao, tipo, valor) "
              "SELECT id, '999', 'Antiga', 'REMUNERACAO', 7 FROM rh_recibos WHERE nome = 'Carla'");

  const Json mapa = rh.loja.chamar("rh.mapa", {{"id", 1}});
  EXPECT_EQ(mapa["processamento"]["id"], 1);
  ASSERT_EQ(mapa["linhas"].size(), 2u);
  const Json& abel = mapa["linhas"][0];
  // Only columns with an amount are present; there is no transport or "outros" key holding 0.
  EXPECT_EQ(abel["colunas"], (Json{{"salario_base", 10000000}, {"sub_alimentacao", 3000000}}));
  // An allowance of exactly 3000000 is still within the exempt limit.
  EXPECT_EQ(abel["excesso_subsidios"], 0);
  EXPECT_EQ(abel["banco"], nullptr);

  const Json& c = mapa["linhas"][1];
  const Json recibo = *rh.loja.pool().obter().linha("SELECT * FROM rh_recibos WHERE nome = 'Carla'");
  // Makes sure all three kinds of deduction are really on the payslip, so their absence from the
  // columns proves something.
  EXPECT_GT(rh.contar("SELECT COUNT(*) FROM rh_recibo_linhas l JOIN rh_recibos r ON r.id = l.recibo_id "
                      "WHERE r.nome = 'Carla' AND l.rubrica IN ('102', 'INSS', 'IRT')"),
            2);
  // The excess is 3500000 - 3000000 = 500000 for food, and nothing for transport, whose 2000000 is
  // under the limit. The stray '999' line adds its 7 to no column. Totals are taken from the
  // stored payslip, and details never filled in come out as null.
  EXPECT_EQ(c, (Json{{"nome", "Carla"}, {"nif", "500"}, {"inss_numero", nullptr}, {"provincia", "Luanda"},
                     {"municipio", nullptr}, {"banco", "BAI"}, {"iban", nullptr},
                     {"colunas", {{"salario_base", 30000000}, {"sub_alimentacao", 3500000}, {"sub_transporte", 2000000},
                                  {"outros", 150000}}},
                     {"excesso_subsidios", 500000}, {"salario_iliquido", recibo["total_remuneracoes"]},
                     {"base_inss", recibo["base_inss"]}, {"inss", recibo["inss_trabalhador"]},
                     {"inss_empregador", recibo["inss_empregador"]}, {"base_irt", recibo["base_irt"]},
                     {"irt", recibo["irt"]}, {"liquido", recibo["liquido"]}}));

  rh.executar("INSERT INTO rh_processamentos (ano, mes, data, utilizador_id) VALUES (2026, 4, '2026-05-01', 1)");
  EXPECT_EQ(rh.loja.chamar("rh.mapa", {{"id", 2}})["linhas"], Json::array());
  rh.executar("INSERT INTO rh_recibos (processamento_id, funcionario_id, nome) VALUES (2, 1, 'Sem linhas')");
  // Without lines the columns are an empty object, not null, and the excess is 0.
  const Json vazio = rh.loja.chamar("rh.mapa", {{"id", 2}})["linhas"][0];
  EXPECT_EQ((Json{vazio["colunas"], vazio["excesso_subsidios"]}), (Json{Json::object(), 0}));
  EXPECT_EQ(rh.loja.erro("rh.mapa", {{"id", 42}}), "Registo não encontrado.");
}

// Two workstations on one run, fifty rounds: paying twice at once leaves one
// movement; paying and cancelling at once ends paid or cancelled, never both.
TEST(RhProcessamentos, DoisPostosNumProcessamento) {
  LojaRh rh;
  rh.funcionario({{"nome", "Ana"}, {"salario_base", 30000000}});
  const int64_t conta = conta_rh(rh);
  // Each round must end with the run cancelled, or the next rh.processar would find the month
  // already processed.
  for (int volta = 0; volta < 50; ++volta) {
    const int64_t id = rh.loja.chamar("rh.processar", kMarcoRuns)["id"];
    const Json pagar = {{"id", id}, {"conta_id", conta}};
    // The answers are counted by error text, with "" for success: one request pays and the other
    // is refused, whichever arrives first.
    const auto respostas = rh.loja.rajada(2, "rh.pagar", pagar);
    EXPECT_EQ(respostas, (std::map<std::string, int>{{"", 1}, {kRunNaoPagavel, 1}})) << volta;
    // Cancelled movements are not filtered out here, so even a second payment undone afterwards
    // would show up.
    EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM movimentos_tesouraria WHERE documento = ?", {"RH-" + std::to_string(id)}), 1);
    // Brings the run back to unpaid, so that both requests of the coming race can still win. The
    // highest id is the movement just written.
    rh.loja.chamar("tesouraria.anular",
                   {{"id", rh.contar("SELECT MAX(id) FROM movimentos_tesouraria")}, {"motivo", "volta"}});

    // Either order is valid; the branches below check that the answers, the run and the movement
    // tell the same story.
    const auto [erro_pagar, erro_anular] =
        rh.em_simultaneo("rh.pagar", pagar, "rh.anular", {{"id", id}, {"motivo", "corrida"}});
    const Json estado = *rh.loja.pool().obter().linha("SELECT estado, pago FROM rh_processamentos WHERE id = ?", {id});
    const int64_t vivos = rh.contar(
        "SELECT COUNT(*) FROM movimentos_tesouraria WHERE documento = ? AND anulado = 0", {"RH-" + std::to_string(id)});
    // The payment came first, so the cancellation must have found the run paid. To clear the
    // month, the movement is undone before the run, as a paid run cannot be cancelled.
    if (erro_pagar.empty()) {
      EXPECT_EQ(erro_anular, kRunJaPago);
      EXPECT_EQ(estado, (Json{{"estado", "PROCESSADO"}, {"pago", 1}}));
      EXPECT_EQ(vivos, 1);
      rh.loja.chamar("tesouraria.anular",
                     {{"id", rh.contar("SELECT MAX(id) FROM movimentos_tesouraria")}, {"motivo", "volta"}});
      rh.loja.chamar("rh.anular", {{"id", id}, {"motivo", "volta"}});
    } else {
      // The cancellation came first: the payment is refused, no live movement remains, and the
      // month is already free for the next round.
      EXPECT_EQ(erro_pagar, kRunNaoPagavel);
      EXPECT_EQ(erro_anular, "");
      EXPECT_EQ(estado, (Json{{"estado", "ANULADO"}, {"pago", 0}}));
      EXPECT_EQ(vivos, 0);
    }
  }
}

}  // namespace
}  // namespace mercalo
