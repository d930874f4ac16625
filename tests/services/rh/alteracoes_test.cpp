// Monthly changes and salary advances: the checks before a change is added,
// deleting open changes only, and an advance split into instalments with its
// treasury movement, all or nothing.
#include <gtest/gtest.h>

#include "apoio/rh_de_teste.h"
#include "db/recusas.h"

namespace mercalo {
namespace {

using teste::LojaRh;

// A TEST_F body runs on a new fixture object, so each test has its own LojaRh, and SetUp registers
// the one employee whose id every payload here needs.
struct RhAlteracoes : ::testing::Test {
  LojaRh rh;
  int64_t ana = 0;
  void SetUp() override { ana = rh.funcionario({{"nome", "Ana Exemplo"}, {"salario_base", 30000000}}); }
  // Keys in extra win over the defaults, because update overwrites a key of the same name: {"mes",
  // 13} replaces the 3, while a call without mes stays in March 2026.
  Json alteracao(Json extra) {
    Json p = {{"funcionario_id", ana}, {"ano", 2026}, {"mes", 3}};
    p.update(extra);
    return p;
  }
};

TEST_F(RhAlteracoes, VerificacoesAntesDeGuardar) {
  // 0 and 13 lie just outside the range of months. The rest of the payload is valid, so only the
  // month can cause the refusal.
  for (int mes : {0, 13})
    EXPECT_EQ(rh.loja.erro("rh.alteracaoGuardar", alteracao({{"mes", mes}, {"rubrica", "006"}, {"quantidade", 1}})),
              "Mês inválido.");
  EXPECT_EQ(rh.loja.erro("rh.alteracaoGuardar", alteracao({{"rubrica", "999"}, {"valor", 1}})), "Rubrica inválida.");
  // Whether an amount is required depends on the code: 006 is refused without quantity and value,
  // while 004 is stored below with neither.
  EXPECT_EQ(rh.loja.erro("rh.alteracaoGuardar", alteracao({{"rubrica", "006"}})), "Indique a quantidade ou o valor.");
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_alteracoes"), 0);

  // Months 1 and 12 are the accepted ends of the range. These two rows also serve later, as
  // changes outside March and as rows to mark processed.
  rh.loja.chamar("rh.alteracaoGuardar", alteracao({{"mes", 1}, {"rubrica", "004"}}));
  rh.loja.chamar("rh.alteracaoGuardar", alteracao({{"mes", 12}, {"rubrica", "016"}, {"quantidade", -2}, {"valor", 500}}));
  // The description holds blanks only, and the list below must show it as null.
  const int64_t id =
      rh.loja.chamar("rh.alteracaoGuardar", alteracao({{"rubrica", "101"}, {"quantidade", 1}, {"descricao", "  "}}))["id"];
  const Json lista = rh.loja.chamar("rh.alteracoes", {{"ano", 2026}, {"mes", 3}});
  // Only the March change may be listed, not those of months 1 and 12. ASSERT stops the test here,
  // since the next check indexes lista[0].
  ASSERT_EQ(lista.size(), 1u);
  // The payload gave just an employee id and a code, so the name, the code's description and its
  // type are filled in by the service. A new change starts with processado at 0.
  EXPECT_EQ((Json{lista[0]["nome"], lista[0]["rubrica_desc"], lista[0]["tipo"], lista[0]["descricao"], lista[0]["processado"]}),
            (Json{"Ana Exemplo", "Faltas injustificadas", "DESCONTO", nullptr, 0}));

  EXPECT_EQ(rh.loja.chamar("rh.alteracaoEliminar", {{"id", id}}), nullptr);
  // The row is already gone, yet the message is the one for a processed change: both cases share a
  // single refusal.
  EXPECT_EQ(rh.loja.erro("rh.alteracaoEliminar", {{"id", id}}), "Não é possível eliminar uma alteração já processada.");
  rh.executar("UPDATE rh_alteracoes SET processado = 1");
  // Taking the id from the table proves that the row exists, so this refusal comes from processado
  // and not from a missing row.
  const int64_t processada = rh.contar("SELECT MIN(id) FROM rh_alteracoes");
  EXPECT_EQ(rh.loja.erro("rh.alteracaoEliminar", {{"id", processada}}),
            "Não é possível eliminar uma alteração já processada.");
}

TEST_F(RhAlteracoes, AdiantamentoEmParcelas) {
  const int64_t conta = rh.loja.pool().obter().inserir("INSERT INTO contas (descricao) VALUES ('Banco')");
  // Starting in November makes three instalments cross the end of the year.
  const Json r = rh.loja.chamar("rh.adiantamento", {{"funcionario_id", ana}, {"valor", 1000}, {"parcelas", 3},
                                                   {"ano", 2025}, {"mes", 11}, {"conta_id", conta}});
  const Json parcelas = rh.loja.pool().obter().linhas(
      "SELECT ano, mes, valor, descricao, rubrica, adiantamento_id FROM rh_alteracoes ORDER BY id");
  const int64_t id = r["id"];
  // 1000 / 3 is 333 in whole units, so the first two instalments take 333 and the last takes the
  // rest, 1000 - 666 = 334. The sum must equal the advance. After 12/2025 comes 1/2026, and every
  // row carries the id of its advance.
  EXPECT_EQ(parcelas, (Json{{{"ano", 2025}, {"mes", 11}, {"valor", 333}, {"descricao", "Adiantamento — parcela 1/3"},
                              {"rubrica", "102"}, {"adiantamento_id", id}},
                             {{"ano", 2025}, {"mes", 12}, {"valor", 333}, {"descricao", "Adiantamento — parcela 2/3"},
                              {"rubrica", "102"}, {"adiantamento_id", id}},
                             {{"ano", 2026}, {"mes", 1}, {"valor", 334}, {"descricao", "Adiantamento — parcela 3/3"},
                              {"rubrica", "102"}, {"adiantamento_id", id}}}));
  // The treasury pays the advance once and in full: one SAIDA of 1000, not one for each
  // instalment.
  const Json mov = rh.loja.pool().obter().linhas("SELECT conta_id, tipo, valor, descricao FROM movimentos_tesouraria");
  EXPECT_EQ(mov, (Json{{{"conta_id", conta}, {"tipo", "SAIDA"}, {"valor", 1000},
                        {"descricao", "Adiantamento salarial — Ana Exemplo"}}}));

  const std::string recusa = "Indique o valor, o número de parcelas (1 a 24) e o mês inicial.";
  // Each entry spoils one field of a valid request, so each limit is tested alone, though they all
  // share one message.
  for (const Json& mau : {Json{{"parcelas", 25}}, Json{{"parcelas", 0}}, Json{{"valor", 0}}, Json{{"mes", 13}}}) {
    Json p = {{"funcionario_id", ana}, {"valor", 1000}, {"parcelas", 3}, {"ano", 2025}, {"mes", 11}};
    p.update(mau);
    EXPECT_EQ(rh.loja.erro("rh.adiantamento", p), recusa) << mau;
  }
  EXPECT_EQ(rh.loja.erro("rh.adiantamento", {{"funcionario_id", 999}, {"valor", 1}, {"parcelas", 1}, {"ano", 2025}, {"mes", 1}}),
            "Registo não encontrado.");

  // 2 over 3 gives 0, 0 and 2; 24 instalments from 1/2025 end in 12/2026; no account, no movement.
  rh.loja.chamar("rh.adiantamento", {{"funcionario_id", ana}, {"valor", 2}, {"parcelas", 3}, {"ano", 2030}, {"mes", 1}});
  EXPECT_EQ(rh.loja.pool().obter().linhas("SELECT valor FROM rh_alteracoes WHERE ano = 2030 ORDER BY id"),
            (Json{{{"valor", 0}}, {{"valor", 0}}, {{"valor", 2}}}));
  rh.loja.chamar("rh.adiantamento", {{"funcionario_id", ana}, {"valor", 2400}, {"parcelas", 24}, {"ano", 2031}, {"mes", 1}});
  // ano * 100 + mes puts months in order across years. 24 instalments from 1/2031 end in 12/2032,
  // which gives 203212.
  EXPECT_EQ(rh.contar("SELECT MAX(ano * 100 + mes) FROM rh_alteracoes"), 203212);
  // Still the movement of the first advance, as the two later ones named no account.
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM movimentos_tesouraria"), 1);

  // An account that does not exist: neither the advance nor its instalments remain.
  const int64_t antes = rh.contar("SELECT COUNT(*) FROM rh_alteracoes");
  // Everything but the account is valid, so the request passes the checks on its values and fails
  // on the foreign key.
  const std::string erro = rh.loja.erro("rh.adiantamento", {{"funcionario_id", ana}, {"valor", 10}, {"parcelas", 2},
                                                            {"ano", 2040}, {"mes", 1}, {"conta_id", 9999}});
  EXPECT_EQ(erro, db::kFraseChaveEstrangeira);
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_alteracoes"), antes);
  // The three advances that succeeded: 1000, 2 and 2400.
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_adiantamentos"), 3);
}

}  // namespace
}  // namespace mercalo
