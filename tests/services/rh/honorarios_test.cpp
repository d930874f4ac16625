// Fees of self-employed workers: the amounts with their flat IRT, the once-a-
// month rule of MENSAL fees, the refusals, payment through the treasury and
// back, and two workstations that process, pay or cancel one fee at once.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "apoio/rh_de_teste.h"
#include "db/recusas.h"

namespace mercalo {
namespace {

using teste::LojaRh;

// These messages are also used as keys when the results of simultaneous calls are counted, so they
// must match the service's text exactly.
const char* const kMensalRepetido = "O honorário mensal deste trabalhador já foi processado neste mês.";
const char* const kHonNaoPagavel = "Este honorário não pode ser pago (anulado ou já pago).";
const char* const kHonJaPago = "O honorário já foi pago: anule primeiro o pagamento no Fluxo de Caixa.";

struct RhHonorarios : ::testing::Test {
  LojaRh rh;
  // The fee given here is the base that processing uses when the request brings no valor_base.
  int64_t independente(const std::string& nome, const char* tipo, int64_t honorario) {
    return rh.funcionario({{"nome", nome}, {"independente", 1}, {"tipo_honorario", tipo}, {"honorario", honorario}});
  }
  // Defaults to March 2026, and extra can replace any field. Use it where the call must succeed,
  // and recusa, which sends the same payload, where the message of the refusal is wanted.
  Json processar(int64_t funcionario, double quantidade, Json extra = Json::object()) {
    Json p = {{"funcionario_id", funcionario}, {"ano", 2026}, {"mes", 3}, {"quantidade", quantidade}};
    p.update(extra);
    return rh.loja.chamar("rh.honorarioProcessar", p);
  }
  std::string recusa(int64_t funcionario, double quantidade, Json extra = Json::object()) {
    Json p = {{"funcionario_id", funcionario}, {"ano", 2026}, {"mes", 3}, {"quantidade", quantidade}};
    p.update(extra);
    return rh.loja.erro("rh.honorarioProcessar", p);
  }
  static Json valores(const Json& r) { return {r["iliquido"], r["irt"], r["liquido"]}; }
};

TEST_F(RhHonorarios, ValoresEIrt) {
  const int64_t hora = independente("Hélio", "HORA", 150000);
  // 7.5 hours at 150000 give 1125000. The 6.5 % IRT on that is 73125, which leaves 1051875.
  EXPECT_EQ(valores(processar(hora, 7.5)), (Json{1125000, 73125, 1051875}));
  // valor_base takes precedence over the 150000 on file. The tax of 6.5 rounds up to 7, and the
  // net is the gross less the rounded tax, 93, so the three amounts add up.
  EXPECT_EQ(valores(processar(hora, 1, {{"valor_base", 100}})), (Json{100, 7, 93}));

  const int64_t mensal = independente("Marta", "MENSAL", 25000000);
  // For a MENSAL fee a quantity of 0 counts as 1, which is also what the row stores.
  const Json r = processar(mensal, 0, {{"descricao", "   "}});
  EXPECT_EQ(valores(r), (Json{25000000, 1625000, 23375000}));
  // The rate, the base and the type are kept in the fee's own row.
  EXPECT_EQ(*rh.loja.pool().obter().linha("SELECT tipo, quantidade, irt_pct, descricao, estado, pago, valor_base "
                                          "FROM rh_honorarios WHERE id = ?",
                                          {r["id"].get<int64_t>()}),
            (Json{{"tipo", "MENSAL"}, {"quantidade", 1.0}, {"irt_pct", 6.5}, {"descricao", nullptr},
                  {"estado", "PROCESSADO"}, {"pago", 0}, {"valor_base", 25000000}}));
  // The limit is one fee a month whatever the quantity. It is for MENSAL only: the hourly worker
  // above already has two fees in March.
  EXPECT_EQ(recusa(mensal, 2), kMensalRepetido);
  // Another month is free again, and here the quantity counts: 2 times 25000000.
  EXPECT_EQ(processar(mensal, 2, {{"mes", 4}})["iliquido"], 50000000);

  // Cancelling the month's MENSAL fee lets it be processed again.
  EXPECT_EQ(rh.loja.erro("rh.honorarioAnular", {{"id", r["id"]}, {"motivo", " ab "}}), "Indique o motivo da anulação.");
  // The reason is trimmed before it is stored. The one refused above is just two letters once its
  // blanks are gone.
  EXPECT_EQ(rh.loja.chamar("rh.honorarioAnular", {{"id", r["id"]}, {"motivo", "  Valor errado "}}), nullptr);
  EXPECT_EQ(rh.loja.pool().obter().texto("SELECT motivo_anulacao FROM rh_honorarios WHERE id = ?", {r["id"].get<int64_t>()}),
            "Valor errado");
  // The reason is acceptable this time, so the refusal comes from the state of the fee.
  EXPECT_EQ(rh.loja.erro("rh.honorarioAnular", {{"id", r["id"]}, {"motivo", "outra"}}), "O honorário já está anulado.");
  EXPECT_EQ(processar(mensal, 0)["liquido"], 23375000);

  // The rate is written with a decimal comma and must be read as 5.0: ten hours give 1500000 and a
  // tax of 75000. Fees processed from now on use it without a restart.
  rh.executar("INSERT INTO config (chave, valor) VALUES ('rh.irt_independentes', '5,0') "
              "ON CONFLICT(chave) DO UPDATE SET valor = excluded.valor");
  EXPECT_EQ(valores(processar(hora, 10)), (Json{1500000, 75000, 1425000}));

  // The month's list: every fee with its worker, the active self-employed, the rate.
  rh.funcionario({{"nome", "Inactivo"}, {"independente", 1}, {"honorario", 5}, {"ativo", false}});
  rh.funcionario({{"nome", "Empregado"}, {"salario_base", 5}});
  const Json lista = rh.loja.chamar("rh.honorarios", {{"ano", 2026}, {"mes", 3}});
  EXPECT_EQ(lista["irt_pct"], 5.0);
  // Three hourly fees and two monthly ones, as the cancelled fee stays in the list beside its
  // replacement. The April fee is not in it.
  ASSERT_EQ(lista["honorarios"].size(), 5u);
  EXPECT_EQ(lista["honorarios"][0]["nome"], "Hélio");
  // The third fee processed, Marta's first, is the one that was cancelled.
  EXPECT_EQ(lista["honorarios"][2]["estado"], "ANULADO");
  // The inactive worker and the salaried employee are both left out.
  ASSERT_EQ(lista["independentes"].size(), 2u);
  EXPECT_EQ((Json{lista["independentes"][0]["nome"], lista["independentes"][1]["nome"]}), (Json{"Hélio", "Marta"}));
}

TEST_F(RhHonorarios, Recusas) {
  const int64_t dia = independente("Dário", "DIA", 500000);
  // No base on file, so this worker can only be processed with a valor_base in the request.
  const int64_t sem_base = independente("Sem base", "HORA", 0);
  const int64_t empregado = rh.funcionario({{"nome", "Empregado"}, {"salario_base", 100}});
  const struct {
    int64_t funcionario;
    double quantidade;
    Json extra;
    std::string sentenca;
  } casos[] = {
      {dia, 1, {{"mes", 0}}, "Indique o mês e a quantidade."},
      {dia, 1, {{"mes", 13}}, "Indique o mês e a quantidade."},
      {dia, -1, Json::object(), "Indique o mês e a quantidade."},
      {dia, 0, Json::object(), "Indique o número de dias ou de horas."},
      {dia, 1, {{"valor_base", 0}}, "Indique o valor do honorário na ficha do trabalhador ou no lançamento."},
      {sem_base, 1, Json::object(), "Indique o valor do honorário na ficha do trabalhador ou no lançamento."},
      {empregado, 1, Json::object(), "Os honorários só se processam para trabalhadores por conta própria."},
      {999, 1, Json::object(), "Registo não encontrado."},
  };
  // Daily and hourly fees need a quantity above 0, and a negative one gets the general message. An
  // explicit valor_base of 0 is refused too: it does not fall back to the 500000 on file.
  for (const auto& c : casos) EXPECT_EQ(recusa(c.funcionario, c.quantidade, c.extra), c.sentenca) << c.extra;
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_honorarios"), 0);
  // The base in the request makes up for the missing one: 2 times 300.
  EXPECT_EQ(processar(sem_base, 2, {{"valor_base", 300}})["iliquido"], 600);
  // One payload serves both methods: paying needs the account and cancelling needs the reason.
  for (const char* m : {"rh.honorarioPagar", "rh.honorarioAnular"})
    EXPECT_EQ(rh.loja.erro(m, {{"id", 42}, {"conta_id", 1}, {"motivo", "motivo"}}), "Registo não encontrado.") << m;
  // Access to the employee records does not allow fees to be processed. The reduced session stays
  // in force, so this check comes last.
  rh.loja.entrar_com({"rh.funcionarios"});
  EXPECT_EQ(recusa(dia, 1), "Sem permissão para esta operação.");
}

TEST_F(RhHonorarios, PagarEVoltarAtras) {
  const int64_t marta = independente("Marta Silva", "MENSAL", 25000000);
  const int64_t id = processar(marta, 0)["id"];
  const int64_t conta = rh.loja.pool().obter().inserir("INSERT INTO contas (descricao) VALUES ('Caixa')");
  // An unknown account makes the payment fail as a whole, so the fee must still be unpaid
  // afterwards.
  EXPECT_EQ(rh.loja.erro("rh.honorarioPagar", {{"id", id}, {"conta_id", 999}}), db::kFraseChaveEstrangeira);
  EXPECT_EQ(rh.contar("SELECT pago FROM rh_honorarios WHERE id = ?", {id}), 0);

  EXPECT_EQ(rh.loja.chamar("rh.honorarioPagar", {{"id", id}, {"conta_id", conta}}), nullptr);
  const Json mov = *rh.loja.pool().obter().linha(
      "SELECT id, tipo, valor, descricao, documento, centro_custo_id, conta_id FROM movimentos_tesouraria");
  // The treasury pays the net 23375000, not the gross 25000000. The movement's id is compared with
  // itself because its value does not matter here, and the cost centre is looked up by name to
  // avoid a fixed id.
  EXPECT_EQ(mov, (Json{{"id", mov["id"]}, {"tipo", "SAIDA"}, {"valor", 23375000},
                       {"descricao", "Honorários 03/2026 — Marta Silva"}, {"documento", "HON-" + std::to_string(id)},
                       {"centro_custo_id", rh.contar("SELECT id FROM centros_custo WHERE descricao = 'Salários'")},
                       {"conta_id", conta}}));
  EXPECT_EQ(rh.loja.erro("rh.honorarioPagar", {{"id", id}, {"conta_id", conta}}), kHonNaoPagavel);
  EXPECT_EQ(rh.loja.erro("rh.honorarioAnular", {{"id", id}, {"motivo", "Valor errado"}}), kHonJaPago);

  // Cancelling the movement sets the fee back to unpaid. Only then can the fee itself be
  // cancelled, so the order of these steps matters.
  rh.loja.chamar("tesouraria.anular", {{"id", mov["id"]}, {"motivo", "Conta errada"}});
  EXPECT_EQ(rh.contar("SELECT pago FROM rh_honorarios WHERE id = ?", {id}), 0);
  EXPECT_EQ(rh.loja.chamar("rh.honorarioAnular", {{"id", id}, {"motivo", "Valor errado"}}), nullptr);
  // A cancelled fee gets the same refusal as a paid one.
  EXPECT_EQ(rh.loja.erro("rh.honorarioPagar", {{"id", id}, {"conta_id", conta}}), kHonNaoPagavel);
  // The cancelled movement keeps its row, and the refused payments added none.
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM movimentos_tesouraria"), 1);
}

// Fifty rounds of two workstations on one fee: two payments at once leave one
// movement; a payment and a cancellation at once end paid or cancelled, never
// both; two monthly fees processed at once store one.
TEST_F(RhHonorarios, DoisPostosNumHonorario) {
  // An hourly worker is needed: a MENSAL fee could not be processed fifty times in the same month.
  const int64_t hora = independente("Hélio", "HORA", 150000);
  const int64_t conta = rh.loja.pool().obter().inserir("INSERT INTO contas (descricao) VALUES ('Caixa')");
  for (int volta = 0; volta < 50; ++volta) {
    const int64_t id = processar(hora, 1)["id"];
    const Json pagar = {{"id", id}, {"conta_id", conta}};
    // rajada counts the calls by error message, and the empty text stands for success: one call
    // pays and the other is refused.
    EXPECT_EQ(rh.loja.rajada(2, "rh.honorarioPagar", pagar), (std::map<std::string, int>{{"", 1}, {kHonNaoPagavel, 1}}));
    const std::string documento = "HON-" + std::to_string(id);
    EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM movimentos_tesouraria WHERE documento = ?", {documento}), 1);
    // Undoing the payment leaves the fee unpaid, so that the second race of the round starts open.
    // The newest movement is the one just made.
    rh.loja.chamar("tesouraria.anular", {{"id", rh.contar("SELECT MAX(id) FROM movimentos_tesouraria")}, {"motivo", "volta"}});

    const auto [erro_pagar, erro_anular] =
        rh.em_simultaneo("rh.honorarioPagar", pagar, "rh.honorarioAnular", {{"id", id}, {"motivo", "corrida"}});
    const Json estado = *rh.loja.pool().obter().linha("SELECT estado, pago FROM rh_honorarios WHERE id = ?", {id});
    // The movement cancelled above has the same document number, so only those with anulado = 0
    // may be counted.
    const int64_t vivos =
        rh.contar("SELECT COUNT(*) FROM movimentos_tesouraria WHERE documento = ? AND anulado = 0", {documento});
    // Either call may win, so the test follows the outcome. If the payment came first, the
    // cancellation must be refused and one live movement must remain; otherwise the fee ends
    // cancelled with none.
    if (erro_pagar.empty()) {
      EXPECT_EQ(erro_anular, kHonJaPago);
      EXPECT_EQ(estado, (Json{{"estado", "PROCESSADO"}, {"pago", 1}}));
      EXPECT_EQ(vivos, 1);
    } else {
      EXPECT_EQ(erro_pagar, kHonNaoPagavel);
      EXPECT_EQ(erro_anular, "");
      EXPECT_EQ(estado, (Json{{"estado", "ANULADO"}, {"pago", 0}}));
      EXPECT_EQ(vivos, 0);
    }
  }

  const int64_t mensal = independente("Marta", "MENSAL", 100);
  // Each month is a new race, since the rule applies to one month at a time.
  for (int mes = 1; mes <= 12; ++mes) {
    const Json p = {{"funcionario_id", mensal}, {"ano", 2027}, {"mes", mes}, {"quantidade", 0}};
    EXPECT_EQ(rh.loja.rajada(2, "rh.honorarioProcessar", p), (std::map<std::string, int>{{"", 1}, {kMensalRepetido, 1}}));
  }
  // One fee for each of the twelve months, so no losing call left a row behind.
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_honorarios WHERE funcionario_id = ?", {mensal}), 12);
}

}  // namespace
}  // namespace mercalo
