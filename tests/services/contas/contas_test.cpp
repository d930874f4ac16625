// Current accounts: the statement, regularisations spread over open
// documents and their cancellation, and refunds of credit.
#include <gtest/gtest.h>

#include "apoio/emissao_de_teste.h"

namespace mercalo {
namespace {

using teste::LojaDeEmissao;
using L = LojaDeEmissao;

// State is built by issuing real documents through the shop, so the pending amounts and credits
// checked here are the ones the emission code wrote. The helpers return document ids and work on
// one customer, loja.cliente.
struct ContasCorrentes : ::testing::Test {
  LojaDeEmissao loja;

  // An invoice of `quantidade` Arroz: 1 140 cêntimos each with VAT.
  int64_t facturar(int quantidade) {
    return loja.emitir({{"tipo", "FT"},
                        {"entidade_id", loja.cliente},
                        {"linhas", {L::linha(loja.arroz, quantidade)}}})["documento"]["id"];
  }
  // The amount settled and the amount paid are the same, so the receipt leaves nothing over.
  int64_t receber(int64_t ft, int64_t valor) {
    return loja.emitir({{"tipo", "RC"},
                        {"entidade_id", loja.cliente},
                        {"liquidar", {{{"documento_id", ft}, {"valor", valor}}}},
                        {"pagamentos", {L::pagamento("NU", valor)}}})["documento"]["id"];
  }
  // Credits one Arroz, 1140. The tests call it after the invoice has been paid, when nothing is
  // left to offset and the full amount becomes available credit.
  int64_t nota_de_credito(int64_t ft) {
    return loja.emitir({{"tipo", "NC"},
                        {"doc_origem_id", ft},
                        {"entidade_id", loja.cliente},
                        {"motivo", "Devolução"},
                        {"linhas", {L::linha(loja.arroz, 1)}}})["documento"]["id"];
  }
  // Reads the column itself, so a check does not depend on the account services under test.
  int64_t pendente(int64_t id) { return loja.inteiro("SELECT valor_pendente FROM documentos WHERE id = ?", id); }
  int64_t credito(int64_t id) { return loja.inteiro("SELECT credito_disponivel FROM documentos WHERE id = ?", id); }
  // The blanks around the justification are deliberate: the statement is expected to show it
  // trimmed.
  Json regularizar(const std::string& tipo, int64_t valor) {
    return {{"entidade_id", loja.cliente}, {"tipo", tipo}, {"valor", valor}, {"justificacao", "  Acerto de contas  "}};
  }
};

// The running balance goes 0 + 1140 = 1140 after the invoice and 1140 - 1140 = 0 after the
// receipt.
TEST_F(ContasCorrentes, ExtratoDaFacturaEDoReciboComSaldoCorrido) {
  const int64_t ft = facturar(1);
  const int64_t rc = receber(ft, 1140);
  const Json extrato = loja.chamar("contas.extrato", {{"entidade_id", loja.cliente}});
  EXPECT_EQ(extrato["grupo"], "VENDAS");
  const Json& m = extrato["movimentos"];
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ((Json{m[0]["id"], m[0]["debito"], m[0]["credito"], m[0]["saldo"], m[0]["origem"]}),
            (Json{ft, 1140, 0, 1140, "DOCUMENTO"}));
  EXPECT_EQ((Json{m[1]["id"], m[1]["debito"], m[1]["credito"], m[1]["saldo"], m[1]["valor_pendente"]}),
            (Json{rc, 0, 1140, 0, 0}));
  // Fixes the number of fields in a statement row, so adding or dropping one must be done here
  // too.
  EXPECT_EQ(m[1].size(), 13u);
  EXPECT_EQ(extrato["saldo"], 0);
  EXPECT_EQ(extrato["pendente"], 0);

  // A fully paid invoice leaves the pending list.
  EXPECT_EQ(loja.chamar("contas.pendentes", {{"tipo", "C"}})["documentos"].size(), 0u);
  // An unknown entity is an error and not an empty statement. Only the start of the message is
  // compared, as the rest is the database's own text.
  EXPECT_EQ(loja.erro("contas.extrato", {{"entidade_id", 9999}}).rfind("Erro de base de dados: ", 0), 0u);
}

TEST_F(ContasCorrentes, PendentesEVencidos) {
  const int64_t antiga = facturar(1), nova = facturar(2);
  // The date comes from the invoice itself, so the ten days of delay expected below do not depend
  // on when the test runs.
  const std::string hoje = *loja.pool().obter().texto("SELECT data_emissao FROM documentos WHERE id = ?", {antiga});
  loja.pool().obter().executar("UPDATE documentos SET data_vencimento = date(?, '-10 days') WHERE id = ?",
                               {hoje, antiga});
  // The overdue filter narrows the list of documents but not the totals per entity: those still
  // count both invoices, 1140 + 2280 = 3420, with 1140 of it overdue.
  const Json p = loja.chamar("contas.pendentes", {{"tipo", "C"}, {"vencidos", true}});
  ASSERT_EQ(p["documentos"].size(), 1u);
  EXPECT_EQ(p["documentos"][0]["id"], antiga);
  EXPECT_EQ(p["documentos"][0]["dias_atraso"], 10);
  ASSERT_EQ(p["entidades"].size(), 1u);
  EXPECT_EQ((Json{p["entidades"][0]["documentos"], p["entidades"][0]["total"], p["entidades"][0]["vencido"]}),
            (Json{2, 3420, 1140}));

  const Json v = loja.chamar("contas.vencidos", {{"ate", hoje}});
  ASSERT_EQ(v["entidades"].size(), 1u);
  // Here the entity total covers overdue invoices only, unlike the total of contas.pendentes.
  EXPECT_EQ(v["entidades"][0]["total"], 1140);
  EXPECT_EQ(v["entidades"][0]["documentos"][0]["id"], antiga);
  (void)nova;
}

TEST_F(ContasCorrentes, RegularizacaoRepartidaPorVencimentoEAnuladaUmaSoVez) {
  const int64_t primeira = facturar(1), segunda = facturar(2);
  // The later invoice falls due first, so it is written off first.
  loja.pool().obter().executar("UPDATE documentos SET data_vencimento = '2000-01-05' WHERE id = ?", {segunda});
  loja.pool().obter().executar("UPDATE documentos SET data_vencimento = '2000-01-10' WHERE id = ?", {primeira});

  // The debt is 1140 + 2280 = 3420, so 3421 is the smallest amount to be refused.
  EXPECT_EQ(loja.erro("contas.regularizar", regularizar("CREDITO", 3421)), "O valor excede a dívida em aberto (34.20).");
  // The type is matched exactly; lower case is not accepted.
  EXPECT_EQ(loja.erro("contas.regularizar", regularizar("credito", 10)), "Indique o tipo e o valor da regularização.");
  Json curta = regularizar("CREDITO", 10);
  // Seven characters as typed but four once trimmed: the length is judged without the blanks.
  curta["justificacao"] = "  abcd ";
  EXPECT_EQ(loja.erro("contas.regularizar", curta), "Indique a justificação da regularização.");
  // A DEBITO is limited by the customer's unused credit, which is zero here, so even 1 is too
  // much.
  EXPECT_EQ(loja.erro("contas.regularizar", regularizar("DEBITO", 1)), "O valor excede o crédito por utilizar (0.00).");

  // 2850 in all: 2280 settles segunda completely and the remaining 570 goes to primeira, leaving
  // 1140 - 570 = 570 pending.
  const int64_t reg = loja.chamar("contas.regularizar", regularizar("CREDITO", 2280 + 570))["id"];
  EXPECT_EQ(pendente(segunda), 0);
  EXPECT_EQ(pendente(primeira), 570);
  // Ordering by rowid shows the order in which the amounts were shared out, not just the amounts.
  EXPECT_EQ(loja.pool().obter().linhas(
                "SELECT documento_id, valor FROM cc_regularizacao_docs WHERE regularizacao_id = ? ORDER BY rowid", {reg}),
            (Json{{{"documento_id", segunda}, {"valor", 2280}}, {{"documento_id", primeira}, {"valor", 570}}}));
  const Json linha = loja.chamar("contas.extrato", {{"entidade_id", loja.cliente}})["movimentos"].back();
  EXPECT_EQ((Json{linha["numero_doc"], linha["tipo_desc"], linha["credito"], linha["saldo"]}),
            (Json{"REG " + std::to_string(reg), "Regularização: Acerto de contas", 2850, 570}));

  const auto respostas =
      loja.rajada(5, "contas.regularizacaoAnular", {{"id", reg}, {"motivo", "Lançado por engano"}});
  // The map counts equal answers, with the empty text standing for success: one cancellation goes
  // through and the other four are refused.
  EXPECT_EQ(respostas, (std::map<std::string, int>{{"", 1}, {"A regularização já está anulada.", 4}}));
  // Each invoice gets back exactly the part written off, once; a second restoration would raise
  // the pending amounts above the invoice totals.
  EXPECT_EQ(pendente(segunda), 2280);
  EXPECT_EQ(pendente(primeira), 1140);
  EXPECT_EQ(loja.erro("contas.regularizacaoAnular", {{"id", reg}, {"motivo", "Outra vez"}}),
            "A regularização já está anulada.");
  // A cancelled regularisation stays listed, marked as cancelled.
  EXPECT_EQ(loja.chamar("contas.regularizacoes", {{"entidade_id", loja.cliente}})[0]["anulado"], 1);
}

TEST_F(ContasCorrentes, DevolucaoDeCreditoNuncaDevolveDuasVezes) {
  const int64_t ft = facturar(1);
  receber(ft, 1140);
  const int64_t nc = nota_de_credito(ft);
  ASSERT_EQ(credito(nc), 1140);

  // The credit of 1140 covers a single refund of 1000. The other three must see the 140 left by
  // the first, which is the 1,40 quoted in their refusal.
  const auto respostas = loja.rajada(4, "contas.devolver", {{"credito_id", nc}, {"valor", 1000}, {"conta_id", 1}});
  EXPECT_EQ(respostas, (std::map<std::string, int>{{"", 1}, {"Valor inválido: o crédito disponível é 1,40 Kz.", 3}}));
  EXPECT_EQ(credito(nc), 140);
  const Json mov = *loja.pool().obter().linha("SELECT id, tipo, valor, descricao FROM movimentos_tesouraria");
  EXPECT_EQ(mov["tipo"], "SAIDA");
  EXPECT_EQ(mov["valor"], 1000);
  EXPECT_EQ(mov["descricao"].get<std::string>().rfind("Devolução NC ", 0), 0u);
  EXPECT_EQ(loja.chamar("contas.extrato", {{"entidade_id", loja.cliente}})["movimentos"].back()["origem"], "DEVOLUCAO");

  // Cancelling the movement gives the credit back once.
  loja.rajada(3, "tesouraria.anular", {{"id", mov["id"]}, {"motivo", "Não foi pago"}});
  EXPECT_EQ(credito(nc), 1140);
  // Cancelling also removes the row that ties the refund to the credit, and with it the DEVOLUCAO
  // line of the statement.
  EXPECT_EQ(loja.inteiro("SELECT COUNT(*) FROM credito_devolucoes WHERE credito_id = ?", nc), 0);
  EXPECT_EQ(loja.chamar("contas.extrato", {{"entidade_id", loja.cliente}})["movimentos"].back()["origem"], "DOCUMENTO");
}

TEST_F(ContasCorrentes, CreditoConsumidoPorReciboApareceLogoAposORecibo) {
  const int64_t ft = facturar(1);
  receber(ft, 1140);
  const int64_t nc = nota_de_credito(ft);
  const int64_t outra = facturar(1);
  // Paid entirely in CS, so it consumes the 1140 of credit left by nc instead of bringing in
  // money.
  const int64_t rc = loja.emitir({{"tipo", "RC"},
                                  {"entidade_id", loja.cliente},
                                  {"liquidar", {{{"documento_id", outra}, {"valor", 1140}}}},
                                  {"pagamentos", {L::pagamento("CS", 1140)}}})["documento"]["id"];
  const Json m = loja.chamar("contas.extrato", {{"entidade_id", loja.cliente}})["movimentos"];
  // Keeps m.size() - 2 below from wrapping round on a short list.
  ASSERT_GE(m.size(), 2u);
  const Json& recibo = m[m.size() - 2];
  const Json& compensacao = m.back();
  EXPECT_EQ(recibo["id"], rc);
  const std::string numero_nc = *loja.pool().obter().texto("SELECT numero_doc FROM documentos WHERE id = ?", {nc});
  // The compensation carries the receipt's id and debits the credit used. Before it, two invoices,
  // two receipts and the credit note leave 2280 - 3420 = -1140; its debit of 1140 brings the
  // balance to 0.
  EXPECT_EQ((Json{compensacao["id"], compensacao["origem"], compensacao["tipo_desc"], compensacao["debito"],
                  compensacao["saldo"]}),
            (Json{rc, "COMPENSACAO", "Compensação de crédito (" + numero_nc + ")", 1140, 0}));
}

}  // namespace
}  // namespace mercalo
