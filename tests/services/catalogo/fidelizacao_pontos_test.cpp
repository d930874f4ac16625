// The loyalty operations that issuing and cancelling documents call inside
// their transaction, run here directly on a transaction of the test shop.
#include <gtest/gtest.h>

#include "apoio/catalogo_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "core/erro.h"
#include "db/config.h"
#include "db/pool.h"
#include "services/catalogo/fidelizacao_pontos.h"

namespace mercalo {
namespace {

using servicos::CfgFidelizacao;
using servicos::DocumentoPontos;

// Builds documents and point movements straight in the database, so that a test decides what the
// customer has before it calls the operation. The helpers take their own connection from the pool,
// so what a test writes in a transaction has to be committed before linhas_de or saldo can see it.
class PontosDosDocumentos : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  int64_t ana = 0;
  // Active, one point for each 100000 of purchases, a point worth 1000 when paying, and a balance
  // of at least 50 points before paying with them.
  CfgFidelizacao activa{true, 100000, 1000, 50};

  void SetUp() override {
    loja.entrar_como_admin();
    ana = loja.pool().obter().inserir("INSERT INTO entidades (tipo, nome) VALUES ('C', 'Ana')");
  }

  // A document of the customer with its total, optionally crediting another.
  DocumentoPontos documento(const char* tipo, int64_t total, std::optional<int64_t> origem = std::nullopt,
                            int64_t entidade = 0) {
    auto c = loja.pool().obter();
    DocumentoPontos d;
    d.id = teste::inserir_documento(c, tipo, 1);
    // An entity of 0 stands for ana, so callers can leave the customer out; 1 is passed for the
    // final consumer.
    d.entidade_id = entidade ? entidade : ana;
    d.total = total;
    c.executar("UPDATE documentos SET entidade_id = ?, total = ?, doc_origem_id = ? WHERE id = ?",
               {d.entidade_id, total, origem, d.id});
    d.numero = *c.texto("SELECT numero_doc FROM documentos WHERE id = ?", {d.id});
    d.data_hora = "2025-03-07T10:15:00";
    d.utilizador_id = 1;
    return d;
  }
  void movimento(const DocumentoPontos& d, const char* tipo, int64_t pontos, int64_t valor = 0) {
    auto c = loja.pool().obter();
    servicos::inserir_movimento_pontos(c, {d.entidade_id, d.id, d.data_hora, tipo, pontos, valor, std::nullopt, 1});
  }
  // Ordered by id because the tests compare whole lists: the order in which an operation writes
  // its rows is part of what is checked.
  Json linhas_de(const DocumentoPontos& d) {
    return loja.pool().obter().linhas(
        "SELECT tipo, pontos, valor, descricao FROM fidelizacao_movimentos WHERE documento_id = ? ORDER BY id", {d.id});
  }
  int64_t saldo() { return loja.chamar("fidelizacao.saldo", {{"entidade_id", ana}})["pontos"]; }
};

// The points needed are the amount divided by the worth of a point, rounded up: 1500 at 1000 a
// point takes 2, and 1 takes 1. With 100 points on hand, 100000 is just covered and 100001, which
// needs 101, is refused.
TEST_F(PontosDosDocumentos, PontosPrecisosParaPagar) {
  const DocumentoPontos venda = documento("FR", 10000);
  movimento(venda, "AJUSTE", 100);
  struct Caso {
    CfgFidelizacao cfg;
    int64_t valor;
    int64_t pontos;
    const char* erro;
  } casos[] = {
      {activa, 1500, 2, ""},
      {activa, 2000, 2, ""},
      {activa, 2500, 3, ""},
      {activa, 1, 1, ""},
      {activa, 100000, 100, ""},
      {activa, 100001, 0, "Pontos insuficientes: este pagamento precisa de 101 pontos e o cliente tem 100."},
      {{true, 100000, 1000, 101}, 1000, 0, "O cliente tem 100 pontos: só pode pagar com pontos a partir de 101."},
      {{true, 100000, 0, 0}, 100, 100, ""},  // a point worth below 1 counts as 1, a minimum below 1 as 1
      {{false, 100000, 1000, 50}, 1000, 0,
       "A fidelização de clientes não está activa: não se pode pagar com pontos."},
  };
  auto tx = db::iniciar_transacao(loja.pool());
  for (const auto& k : casos) {
    try {
      EXPECT_EQ(servicos::verificar_pagamento_pontos(tx, k.cfg, ana, k.valor), k.pontos) << k.valor;
      // Reached when nothing was thrown, so it fails a case that expected an error. An unexpected
      // Erro fails below against the empty text.
      EXPECT_STREQ(k.erro, "") << k.valor;
    } catch (const Erro& e) {
      EXPECT_EQ(e.mensagem(), k.erro) << k.valor;
    }
  }
}

// The minimum is tested before the amount: 1000 needs 1 point and 999999 needs 1000, yet a balance
// of 49 brings the same message for both, and for an amount of 0.
TEST_F(PontosDosDocumentos, MinimoAntesDoMontante) {
  const DocumentoPontos venda = documento("FR", 10000);
  movimento(venda, "AJUSTE", 49);
  auto tx = db::iniciar_transacao(loja.pool());
  for (int64_t valor : {0, 1000, 999999}) {
    try {
      servicos::verificar_pagamento_pontos(tx, activa, ana, valor);
      // Without this, a call that does not throw would let the test pass.
      ADD_FAILURE() << valor;
    } catch (const Erro& e) {
      EXPECT_EQ(e.mensagem(), "O cliente tem 49 pontos: só pode pagar com pontos a partir de 50.");
    }
  }
}

TEST_F(PontosDosDocumentos, VendaGanhaEPagaComPontos) {
  const DocumentoPontos primeira = documento("FR", 5'250'000);
  {
    auto tx = db::iniciar_transacao(loja.pool());
    // 5250000 is 52.5 times 100000; the part of a point is dropped.
    EXPECT_EQ(servicos::ganhar_pontos(tx, activa, primeira, 0, 0), 52);
    tx.commit();
  }
  EXPECT_EQ(saldo(), 52);

  // Paid in part with points: withholdings and the points part earn nothing.
  const DocumentoPontos segunda = documento("FR", 1'000'000);
  // The lines add up to the document's 1000000, and the DE line is the one counted as paid with
  // points.
  const std::vector<emissao::LinhaPagamento> pagamentos = {{"NU", 949'500}, {"DE", 50'500}, {"MB", 0}};
  const int64_t com_pontos = servicos::valor_pago_com_pontos(pagamentos);
  EXPECT_EQ(com_pontos, 50'500);
  {
    auto tx = db::iniciar_transacao(loja.pool());
    // Paying rounds up where earning rounds down: 50500 at 1000 a point costs 51 points, which the
    // 52 on hand cover.
    EXPECT_EQ(servicos::pagar_com_pontos(tx, activa, segunda, com_pontos), 51);
    // 1000000 less 749500 withheld and 50500 paid with points leaves 200000, hence 2 points.
    EXPECT_EQ(servicos::ganhar_pontos(tx, activa, segunda, 749'500, com_pontos), 2);
    tx.commit();
  }
  EXPECT_EQ(linhas_de(segunda),
            Json({{{"tipo", "RESGATE"}, {"pontos", -51}, {"valor", 50500}, {"descricao", "Pagamento de " + segunda.numero}},
                  {{"tipo", "GANHO"}, {"pontos", 2}, {"valor", 200000}, {"descricao", "Compra " + segunda.numero}}}));
  EXPECT_EQ(saldo(), 3);

  // Nothing for the final consumer, while inactive, or below one point.
  const DocumentoPontos consumidor = documento("FR", 900'000, std::nullopt, 1), grande = documento("FR", 900'000),
                        pequena = documento("FR", 99'999);
  auto tx = db::iniciar_transacao(loja.pool());
  EXPECT_EQ(servicos::ganhar_pontos(tx, activa, consumidor, 0, 0), 0);
  EXPECT_EQ(servicos::ganhar_pontos(tx, {false, 100000, 1000, 50}, grande, 0, 0), 0);
  EXPECT_EQ(servicos::ganhar_pontos(tx, activa, pequena, 0, 0), 0);
  // An amount of 0 skips the minimum, unlike in verificar_pagamento_pontos: the customer's 3
  // points would otherwise be refused against the 50 required.
  EXPECT_EQ(servicos::pagar_com_pontos(tx, activa, pequena, 0), 0);
  EXPECT_EQ(tx.inteiro("SELECT COUNT(*) FROM fidelizacao_movimentos"), 3);
}

TEST_F(PontosDosDocumentos, NotasDeCreditoTiramEDevolvem) {
  const DocumentoPontos venda = documento("FR", 10000);
  movimento(venda, "GANHO", 7, 10000);
  auto nota = [&](int64_t total) {
    const DocumentoPontos nc = documento("NC", total, venda.id);
    auto tx = db::iniciar_transacao(loja.pool());
    // The result is the money value of spent points given back to the customer, 0 here because
    // this sale was not paid with points.
    const int64_t r = servicos::pontos_nota_credito(tx, nc, venda.id, venda.total);
    tx.commit();
    EXPECT_EQ(r, 0);
    return nc;
  };
  // Half of the sale takes back 3.5 points, rounded to 4; the other half the 3 left.
  const DocumentoPontos nc1 = nota(5000);
  EXPECT_EQ(linhas_de(nc1), Json({{{"tipo", "ESTORNO"}, {"pontos", -4}, {"valor", 5000},
                                   {"descricao", "Nota de crédito " + nc1.numero}}}));
  const DocumentoPontos nc2 = nota(5000);
  EXPECT_EQ(linhas_de(nc2)[0]["pontos"], -3);
  EXPECT_EQ(saldo(), 0);
  // Nothing is left to take back, unless a credit note is cancelled.
  EXPECT_EQ(linhas_de(nota(5000)).size(), 0u);
  loja.pool().obter().executar("UPDATE documentos SET estado = 'A' WHERE id = ?", {nc1.id});
  // 8000 of 10000 asks for 5.6 points, rounded to 6, but the 3 taken by nc2 still count, so with
  // nc1 cancelled there are 4 of the 7 left to take.
  EXPECT_EQ(linhas_de(nota(8000))[0]["pontos"], -4);

  // A credit note above the sale's total counts as the whole sale.
  const DocumentoPontos outra = documento("FR", 10000);
  movimento(outra, "GANHO", 7, 10000);
  const DocumentoPontos grande = documento("NC", 25000, outra.id);
  const DocumentoPontos sem = documento("FR", 10000), nc_sem = documento("NC", 10000, sem.id),
                        nc_zero = documento("NC", 10000, outra.id), nc_final = documento("NC", 10000, outra.id, 1);
  auto tx = db::iniciar_transacao(loja.pool());
  EXPECT_EQ(servicos::pontos_nota_credito(tx, grande, outra.id, outra.total), 0);
  // Read through tx because the row is not committed yet and another connection would not see it.
  EXPECT_EQ(tx.inteiro("SELECT pontos FROM fidelizacao_movimentos WHERE documento_id = ?", {grande.id}), -7);

  // A sale that neither earned nor spent points, one without a total, and the
  // final consumer write nothing.
  EXPECT_EQ(servicos::pontos_nota_credito(tx, nc_sem, sem.id, sem.total), 0);
  EXPECT_EQ(servicos::pontos_nota_credito(tx, nc_zero, outra.id, 0), 0);
  EXPECT_EQ(servicos::pontos_nota_credito(tx, nc_final, outra.id, outra.total), 0);
  // Two earnings, one for each sale with points, and four credit notes that took points back: nc1,
  // nc2, the one of 8000 and grande.
  EXPECT_EQ(tx.inteiro("SELECT COUNT(*) FROM fidelizacao_movimentos"), 6);
}

// A credit note works on both sides of the sale: earned points are taken back and spent ones
// returned, in proportion to its total. Each side is limited to what earlier notes left, so the
// last note settles the rounding and the balance ends where it was before the sale.
TEST_F(PontosDosDocumentos, NotaDeCreditoDevolvePontosGastos) {
  const DocumentoPontos venda = documento("FR", 10000);
  movimento(venda, "RESGATE", -3, 3000);
  movimento(venda, "GANHO", 1, 7000);
  const DocumentoPontos nc1 = documento("NC", 5000, venda.id);
  const DocumentoPontos nc2 = documento("NC", 5000, venda.id);
  auto tx = db::iniciar_transacao(loja.pool());
  // 1.5 points rounded to 2, worth 1500; then the 1 point left, worth the 1500 left.
  EXPECT_EQ(servicos::pontos_nota_credito(tx, nc1, venda.id, venda.total), 1500);
  // Has to count the uncommitted rows of nc1 in the same transaction. The one earned point is
  // already gone, since 0.5 was rounded to 1, so nc2 gets no ESTORNO row.
  EXPECT_EQ(servicos::pontos_nota_credito(tx, nc2, venda.id, venda.total), 1500);
  tx.commit();
  EXPECT_EQ(linhas_de(nc1), Json({{{"tipo", "ESTORNO"}, {"pontos", -1}, {"valor", 5000},
                                   {"descricao", "Nota de crédito " + nc1.numero}},
                                  {{"tipo", "DEVOLUCAO"}, {"pontos", 2}, {"valor", 1500},
                                   {"descricao", "Devolvidos por " + nc1.numero}}}));
  EXPECT_EQ(linhas_de(nc2), Json({{{"tipo", "DEVOLUCAO"}, {"pontos", 1}, {"valor", 1500},
                                   {"descricao", "Devolvidos por " + nc2.numero}}}));
  EXPECT_EQ(saldo(), 0);
}

// Cancelling adds an opposite movement for the sum of the document's points and leaves the old
// rows in place: -5 and 1 make -4, so 4 are written and the balance returns to 0.
TEST_F(PontosDosDocumentos, AnulacaoRepoeOSaldo) {
  const DocumentoPontos venda = documento("FR", 10000);
  movimento(venda, "RESGATE", -5, 5000);
  movimento(venda, "GANHO", 1, 5000);
  // The same document id under another customer, whose movements of 2 and -2 already cancel out:
  // no row of 0 points may be written for him.
  const DocumentoPontos bento{venda.id, venda.numero, venda.data_hora,
                              loja.pool().obter().inserir("INSERT INTO entidades (tipo, nome) VALUES ('A', 'Bento')"),
                              1, 0};
  movimento(bento, "AJUSTE", 2);
  movimento(bento, "AJUSTE", -2);
  {
    auto tx = db::iniciar_transacao(loja.pool());
    servicos::anular_pontos(tx, venda);
    servicos::anular_pontos(tx, venda);  // a second time finds every sum at 0
    tx.commit();
  }
  EXPECT_EQ(loja.pool().obter().linhas(
                "SELECT entidade_id, pontos, valor, descricao FROM fidelizacao_movimentos WHERE tipo = 'ANULACAO'"),
            Json({{{"entidade_id", ana}, {"pontos", 4}, {"valor", 0}, {"descricao", "Anulação de " + venda.numero}}}));
  EXPECT_EQ(saldo(), 0);
}

}  // namespace
}  // namespace mercalo
