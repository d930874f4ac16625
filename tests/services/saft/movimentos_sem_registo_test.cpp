// Current-account adjustments against their audit rows: a row of an earlier
// release, which names neither the adjustment nor its documents, answers
// for the one adjustment its sentence describes; an adjustment the program
// cancelled and put back in force outside it counts not.
#include <gtest/gtest.h>

#include "apoio/emissao_de_teste.h"
#include "db/pool.h"

namespace mercalo {
namespace {

using L = teste::LojaDeEmissao;

class RegularizacoesRegistadas : public ::testing::Test {
 protected:
  L loja;
  int64_t ft = 0;

  void SetUp() override {
    ft = loja.emitir({{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.feijao, 2)}}})
                    ["documento"]["id"];
  }
  // A write-off of 10,00 Kz on the invoice, its audit row as the releases
  // before this one wrote it (or none).
  void regularizacao_antiga(bool com_registo) {
    auto tx = db::iniciar_transacao(loja.pool());
    const int64_t id = tx.inserir(
        "INSERT INTO cc_regularizacoes (data, data_hora, entidade_id, tipo, valor, justificacao, utilizador_id) "
        "VALUES ('2025-03-07', '2025-03-07T10:15:00', ?, 'CREDITO', 1000, 'Acerto antigo', 1)",
        {loja.cliente});
    tx.executar("INSERT INTO cc_regularizacao_docs (regularizacao_id, documento_id, valor) VALUES (?, ?, 1000)",
                {id, ft});
    tx.executar("UPDATE documentos SET valor_pendente = valor_pendente - 1000 WHERE id = ?", {ft});
    if (com_registo)
      tx.executar("INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (1, 'REGULARIZACAO', ?)",
                  {"CREDITO 10.00 entidade " + std::to_string(loja.cliente) + ": Acerto antigo"});
    tx.commit();
  }
  Json saldos() { return loja.chamar("agt.verificarIntegridade")["saldos"]; }
};

TEST_F(RegularizacoesRegistadas, RegistoAntigoRespondePorUmaSo) {
  regularizacao_antiga(true);
  EXPECT_EQ(saldos(), Json::array());

  // The same again, without a row of its own: the earlier one's does not
  // answer for it, and the invoice's open amount is 10,00 Kz short.
  regularizacao_antiga(false);
  const Json s = saldos();
  ASSERT_EQ(s.size(), 2u) << s.dump();
  EXPECT_EQ(s[0]["documento"], "FT 2025/1");
  EXPECT_EQ(s[0]["problema"],
            "A regularização n.º 2 de 10,00 Kz no FT 2025/1 não tem registo do Mercalo: foi gravada fora dele e "
            "não conta no saldo.");
  EXPECT_EQ(s[0]["diferenca"], 1000);
  EXPECT_EQ(s[1]["diferenca"], -1000);
}

TEST_F(RegularizacoesRegistadas, AnuladaEPostaEmVigorForaDoProgramaNaoConta) {
  const int64_t reg = loja.chamar("contas.regularizar", {{"entidade_id", loja.cliente},
                                                         {"tipo", "CREDITO"},
                                                         {"valor", 1000},
                                                         {"justificacao", "Acerto de contas"}})["id"];
  loja.chamar("contas.regularizacaoAnular", {{"id", reg}, {"motivo", "Lançado por engano"}});
  EXPECT_EQ(saldos(), Json::array());

  auto c = loja.pool().obter();
  c.executar("UPDATE cc_regularizacoes SET anulado = 0 WHERE id = ?", {reg});
  c.executar("UPDATE documentos SET valor_pendente = valor_pendente - 1000 WHERE id = ?", {ft});
  const Json s = saldos();
  ASSERT_GE(s.size(), 1u) << s.dump();
  EXPECT_EQ(s[0]["problema"], "A regularização n.º " + std::to_string(reg) +
                                  " de 10,00 Kz no FT 2025/1 foi anulada no Mercalo, mas está em vigor: foi reposta "
                                  "fora dele e não conta no saldo.");
}

// Loyalty points adjusted by the releases before the PONTOS row kept the
// rows it wrote: each answers by its sentence ("Cliente Bom: +1 pontos
// (Oferta)" before the count agreed, "+1 ponto" after), for one adjustment.
TEST(AjustesDePontosRegistados, RegistoAntigoRespondePorUmSo) {
  L loja;
  auto ajuste_antigo = [&](int64_t pontos, const char* motivo, const char* frase) {
    auto tx = db::iniciar_transacao(loja.pool());
    tx.executar(
        "INSERT INTO fidelizacao_movimentos (entidade_id, data_hora, tipo, pontos, valor, descricao, utilizador_id) "
        "VALUES (?, '2025-03-07T10:15:00', 'AJUSTE', ?, 0, ?, 1)",
        {loja.cliente, pontos, std::string(motivo)});
    if (frase) tx.executar("INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (1, 'PONTOS', ?)", {std::string(frase)});
    tx.commit();
  };
  ajuste_antigo(1, "Oferta", "Cliente Bom: +1 pontos (Oferta)");
  ajuste_antigo(1, "Oferta", "Cliente Bom: +1 ponto (Oferta)");
  ajuste_antigo(-30, "Acerto", "Cliente Bom: -30 pontos (Acerto)");
  const auto saldos = [&] { return loja.chamar("agt.verificarIntegridade")["saldos"]; };
  EXPECT_EQ(saldos(), Json::array());

  ajuste_antigo(1, "Oferta", nullptr);
  EXPECT_EQ(saldos(), (Json::array({{{"cliente", "Cliente Bom"},
                                      {"diferenca", 1000},
                                      {"problema", "O movimento de 1 ponto (10,00 Kz) do cliente «Cliente Bom», somado "
                                                   "por um ajuste, não tem registo do Mercalo: foi gravado fora dele e "
                                                   "não conta no saldo."}}})));
}

}  // namespace
}  // namespace mercalo
