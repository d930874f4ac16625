// The reconciliation of balances agrees with what the program writes: each
// of its money flows, one after another in one shop, leaves the integrity
// check clean.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "apoio/emissao_de_teste.h"

namespace mercalo {
namespace {

using L = teste::LojaDeEmissao;

// One step of the list. The name goes into the failure trace, and the work is a closure so that it
// runs in the loop and not while the list is being built.
struct Fluxo {
  const char* nome;
  std::function<void()> fazer;
};

// The flows share one shop and build on each other: later ones look up documents that earlier ones
// issued, so they cannot be reordered or removed freely. Amounts are in cêntimos, and one feijao
// costs 2280 with tax.
TEST(SaldosDosFluxos, CadaFluxoDoProgramaDeixaAVerificacaoLimpa) {
  L loja;
  auto c = loja.pool().obter();
  // Turns the loyalty scheme on before any sale, since later flows earn, spend and adjust points.
  c.executar(
      "INSERT INTO config (chave, valor) VALUES ('fidelizacao', "
      "'{\"ativa\":true,\"compra_por_ponto\":100,\"valor_ponto\":10,\"minimo_resgate\":1}')");
  c.executar("UPDATE moedas SET cambio = 912.5 WHERE codigo = 'USD'");
  const int64_t fornecedor =
      c.inserir("INSERT INTO entidades (tipo, nome, nif) VALUES ('F', 'Grossista', '5000000009')");
  const int64_t cliente = loja.cliente;
  // The cash session is opened once for the whole list, and the last flow closes it.
  loja.chamar("caixa.abrir", {{"valor_inicial", 10000}});

  // Document ids under short names such as FT1, filled as the flows run. Reading a name that was
  // never issued throws, by way of at().
  std::map<std::string, int64_t> id;
  // A failed ASSERT leaves only this lambda, not the test. The name then stays out of the map, and
  // a later flow that needs it throws.
  auto emitir = [&](const std::string& nome, Json pedido) {
    const Json r = loja.emitir(pedido);
    ASSERT_TRUE(r.contains("documento")) << r.dump();
    id[nome] = r["documento"]["id"];
  };
  auto ao_cliente = [&](Json pedido) {
    pedido["entidade_id"] = cliente;
    return pedido;
  };
  auto fr = [&](double feijao, Json pagamentos) {
    return ao_cliente({{"tipo", "FR"}, {"linhas", {L::linha(loja.feijao, feijao)}}, {"pagamentos", pagamentos}});
  };
  // Looks up the origin when called, so it works only inside a flow, once the origin has been
  // issued.
  auto nc = [&](const std::string& origem, double feijao) {
    return ao_cliente({{"tipo", "NC"},
                       {"doc_origem_id", id.at(origem)},
                       {"motivo", "Devolução"},
                       {"linhas", {L::linha(loja.feijao, feijao)}}});
  };
  // The amount is given in cents of a dollar, with valor left at 0. At 912.5, 300 cents are 2
  // 737.50 Kz, or 273750 cêntimos.
  auto dolares = [](int64_t centimos) {
    return Json{{"modo", "NU"}, {"valor", 0}, {"moeda", "USD"}, {"valor_moeda", centimos}};
  };
  // The row written last is the one with the highest id. That is how a flow finds a movement it
  // has just made; an empty table gives 0.
  auto ultimo = [&](const char* tabela) {
    return c.inteiro("SELECT MAX(id) FROM " + std::string(tabela)).value_or(0);
  };

  const std::vector<Fluxo> fluxos = {
      {"factura a crédito",
       [&] { emitir("FT1", ao_cliente({{"tipo", "FT"}, {"linhas", {L::linha(loja.feijao, 50)}}})); }},
      {"recibo com retenção",
       [&] {
         // The 114000 of FT1 is settled by 107500 in cash and 6500 withheld, which is 6.5% of the
         // 100000 net.
         emitir("RC1", ao_cliente({{"tipo", "RC"},
                                   {"liquidar", {{{"documento_id", id.at("FT1")}, {"valor", 114000}}}},
                                   {"retencoes", {{{"codigo", "II"}}}},
                                   {"pagamentos", {L::pagamento("NU", 107500)}}}));
       }},
      {"factura pela metade com recibo sem retenção",
       [&] {
         emitir("FT2", ao_cliente({{"tipo", "FT"}, {"linhas", {L::linha(loja.feijao, 2)}}}));
         // FT2 comes to 4560 and this pays 2280, leaving the other half for RC3.
         emitir("RC2", ao_cliente({{"tipo", "RC"},
                                   {"liquidar", {{{"documento_id", id.at("FT2")}, {"valor", 2280}}}},
                                   {"pagamentos", {L::pagamento("MB", 2280)}}}));
       }},
      {"factura/recibo em notas com troco", [&] { emitir("FR1", fr(1, {L::pagamento("NU", 5000)})); }},
      {"factura/recibo em dólares com troco", [&] { emitir("FR2", fr(1, {dolares(300)})); }},
      {"adiantamento em notas com troco",
       [&] {
         // Receives 500000 for an advance of 300000. The change of 200000 must not be counted as
         // customer credit, as the check on RA1 at the end confirms.
         emitir("RA1", ao_cliente({{"tipo", "RA"}, {"valor", 300000}, {"pagamentos", {L::pagamento("NU", 500000)}}}));
       }},
      {"adiantamento em dólares com troco",
       [&] { emitir("RA2", ao_cliente({{"tipo", "RA"}, {"valor", 250000}, {"pagamentos", {dolares(300)}}})); }},
      {"factura/recibo paga com o adiantamento", [&] { emitir("FR3", fr(1, {L::pagamento("CS", 2280)})); }},
      {"recibo pago em parte com o adiantamento",
       [&] {
         // Settles the rest of FT2 with two means at once, 1000 from the customer's credit and
         // 1280 in cash.
         emitir("RC3", ao_cliente({{"tipo", "RC"},
                                   {"liquidar", {{{"documento_id", id.at("FT2")}, {"valor", 2280}}}},
                                   {"pagamentos", {L::pagamento("CS", 1000), L::pagamento("NU", 1280)}}}));
       }},
      {"nota de crédito devolvida em caixa", [&] { emitir("NC1", nc("FR1", 1)); }},
      {"factura liquidada em parte por uma nota de crédito",
       [&] {
         emitir("FT3", ao_cliente({{"tipo", "FT"}, {"linhas", {L::linha(loja.feijao, 1)}}}));
         emitir("NC2", nc("FT3", 1));
       }},
      {"nota de crédito maior do que a dívida, o resto em crédito",
       [&] {
         emitir("FT4", ao_cliente({{"tipo", "FT"}, {"linhas", {L::linha(loja.feijao, 2)}}}));
         emitir("RC4", ao_cliente({{"tipo", "RC"},
                                   {"liquidar", {{{"documento_id", id.at("FT4")}, {"valor", 3000}}}},
                                   {"pagamentos", {L::pagamento("NU", 3000)}}}));
         // FT4 is worth 4560 and 3000 is already paid. The credit note covers the 1560 still owed,
         // and the other 3000 becomes credit, which the next flow draws on.
         emitir("NC3", nc("FT4", 2));
       }},
      {"crédito devolvido pela tesouraria, a devolução anulada e outra feita",
       [&] {
         loja.chamar("contas.devolver", {{"credito_id", id.at("NC3")}, {"valor", 1000}, {"conta_id", 1}});
         // Cancels the treasury movement of the refund just made, found as the latest row, so it
         // has to follow that refund directly.
         loja.chamar("tesouraria.anular", {{"id", ultimo("movimentos_tesouraria")}, {"motivo", "Não foi pago"}});
         loja.chamar("contas.devolver", {{"credito_id", id.at("NC3")}, {"valor", 500}, {"conta_id", 1}});
       }},
      {"regularizações a crédito e a débito, uma anulada",
       [&] {
         emitir("FT5", ao_cliente({{"tipo", "FT"}, {"linhas", {L::linha(loja.feijao, 3)}}}));
         const Json regularizar = {{"entidade_id", cliente}, {"justificacao", "Acerto de contas"}};
         // Two copies of the common fields, so that each can take its own type and amount.
         Json credito = regularizar, debito = regularizar;
         credito.update({{"tipo", "CREDITO"}, {"valor", 5000}});
         debito.update({{"tipo", "DEBITO"}, {"valor", 600}});
         const int64_t anulada = loja.chamar("contas.regularizar", credito)["id"];
         loja.chamar("contas.regularizacaoAnular", {{"id", anulada}, {"motivo", "Lançado por engano"}});
         // The cancelled entry is issued again for 1200 instead of 5000. With amounts that differ,
         // one counted by mistake would show up in the balance.
         credito["valor"] = 1200;
         loja.chamar("contas.regularizar", credito);
         loja.chamar("contas.regularizar", debito);
       }},
      {"pontos ganhos e gastos, e devolvidos por uma nota de crédito",
       [&] {
         // Two feijao cost 4560: 1000 paid with points and 3560 in cash. The credit note that
         // follows returns the whole sale, so both parts have to be given back.
         emitir("FR4", fr(2, {L::pagamento("DE", 1000), L::pagamento("NU", 3560)}));
         emitir("NC4", nc("FR4", 2));
       }},
      {"pontos ajustados para mais e para menos",
       [&] {
         loja.chamar("fidelizacao.ajustar", {{"entidade_id", cliente}, {"pontos", 500}, {"motivo", "Oferta"}});
         loja.chamar("fidelizacao.ajustar", {{"entidade_id", cliente}, {"pontos", -1}, {"motivo", "Acerto"}});
       }},
      {"venda paga em parte com pontos anulada",
       [&] {
         emitir("FR6", fr(3, {L::pagamento("DE", 1000), L::pagamento("NU", 5840)}));
         // Cancels a sale of 6840 that was paid with 1000 in points and 5840 in cash, so both
         // means must be undone.
         loja.chamar("documentos.anular", {{"id", id.at("FR6")}, {"motivo", "Erro do operador"}});
       }},
      {"recibo anulado",
       [&] { loja.chamar("documentos.anular", {{"id", id.at("RC2")}, {"motivo", "Erro do operador"}}); }},
      {"factura/recibo paga com crédito anulada",
       [&] {
         emitir("FR5", fr(1, {L::pagamento("CS", 2280)}));
         loja.chamar("documentos.anular", {{"id", id.at("FR5")}, {"motivo", "Erro do operador"}});
       }},
      {"compra a crédito paga ao fornecedor",
       [&] {
         emitir("FC1", {{"tipo", "FC"},
                        {"entidade_id", fornecedor},
                        {"doc_externo", "AB12"},
                        {"linhas", {{{"artigo_id", loja.arroz}, {"quantidade", 10}, {"preco_unitario", 900}}}}});
         // Pays FC1 in full: 10 x 900 is 9000, and 14% tax makes it 10260.
         emitir("VRC1", {{"tipo", "VRC"},
                         {"entidade_id", fornecedor},
                         {"liquidar", {{{"documento_id", id.at("FC1")}, {"valor", 10260}}}},
                         {"pagamentos", {L::pagamento("TB", 10260)}}});
       }},
      {"caixa fechada", [&] { loja.chamar("caixa.fechar", {{"valor_contado", 0}}); }},
  };
  // Checking after each flow, and not once at the end, lets the trace name the first flow that
  // upsets a balance. The shop is shared, so later flows may then fail as well.
  for (const Fluxo& f : fluxos) {
    SCOPED_TRACE(f.nome);
    f.fazer();
    const Json r = loja.chamar("agt.verificarIntegridade");
    // Any balance that does not reconcile would be listed here; the whole answer is printed on
    // failure to show which.
    EXPECT_EQ(r["saldos"], Json::array()) << r.dump();
    EXPECT_TRUE(r["ok"]) << r["resumo"];
  }
  // The flows did what they are named for.
  EXPECT_EQ(c.inteiro("SELECT SUM(valor) FROM documento_pagamentos WHERE documento_id = ?", {id.at("RA1")}), 300000);
  // NC1 and NC4 are the credit notes on sales already paid at the till, while refunds made through
  // contas.devolver name a treasury account instead.
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM credito_devolucoes WHERE caixa_movimento_id IS NOT NULL"), 2);
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM fidelizacao_movimentos WHERE tipo = 'DEVOLUCAO' AND valor > 0"), 1);
  // FR3, RC3 and FR5 each drew on the customer's credit. FR5 was cancelled, so two uses are
  // expected to remain.
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM credito_utilizacoes"), 2);
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM fidelizacao_movimentos WHERE tipo = 'AJUSTE'"), 2);
  // The cancelled FR6 must have left a movement of its own in the points, tied to that document.
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM fidelizacao_movimentos WHERE tipo = 'ANULACAO' AND documento_id = ?",
                      {id.at("FR6")}),
            1);
}

}  // namespace
}  // namespace mercalo
