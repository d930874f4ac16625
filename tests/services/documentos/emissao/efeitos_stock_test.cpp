/*
 * Applies single document lines to stock and reads the stock, batch and movement tables back to
 * check the result. The stock field of the document chooses the effect: 1 brings goods in, -1
 * takes them out, 0 does nothing, 2 transfers and 3 sets a counted quantity. Each line runs in its
 * own transaction, so a refused line must leave the tables as they were. Steps within a test build
 * on each other, because later figures start from the stock left by earlier ones.
 */
#include "services/documentos/emissao/efeitos_stock.h"

#include <gtest/gtest.h>

#include "apoio/catalogo_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "core/erro.h"

namespace mercalo::emissao {
namespace {

class EfeitosStock : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  int64_t artigo = 0, doc = 0;

  void SetUp() override {
    auto c = loja.pool().obter();
    artigo = teste::inserir_artigo(c, "L1", "Leite");
    doc = teste::inserir_documento(c, "FR", 1);
    c.executar("INSERT INTO armazens (id, nome) VALUES (2, 'Loja 2')");
  }
  // Every effect reuses the one FR row made in SetUp; what happens to stock follows from the stock
  // value passed here, not from the document's type.
  DocumentoStock documento(int64_t stock) {
    DocumentoStock d;
    d.id = doc;
    d.data_hora = "2025-03-07T10:00:00";
    d.stock = stock;
    return d;
  }
  LinhaStock linha(double q) {
    LinhaStock l;
    l.artigo_id = artigo;
    l.descricao = "Leite";
    l.quantidade = q;
    return l;
  }
  // When aplicar_efeito_stock throws, commit is not reached and whatever the line had already
  // written is discarded.
  void aplicar(const DocumentoStock& d, const LinhaStock& l) {
    auto tx = db::iniciar_transacao(loja.pool());
    aplicar_efeito_stock(tx, d, l);
    tx.commit();
  }
  // Returns empty text when the line is accepted, so a missing refusal shows up as a mismatch.
  std::string erro(const DocumentoStock& d, const LinhaStock& l) {
    try {
      aplicar(d, l);
    } catch (const Erro& e) {
      return e.mensagem();
    }
    return "";
  }
  // An article with no row yet in that warehouse counts as 0.
  double stock(int64_t armazem = 1) {
    return loja.pool().obter().real("SELECT quantidade FROM stock WHERE artigo_id = ? AND armazem_id = ?",
                                     {artigo, armazem}).value_or(0);
  }
  Json lotes(int64_t armazem = 1) {
    return loja.pool().obter().linhas(
        "SELECT lote, quantidade, custo FROM lotes WHERE artigo_id = ? AND armazem_id = ? ORDER BY lote",
        {artigo, armazem});
  }
};

TEST_F(EfeitosStock, EntradaComCustoESaidaSemNegativo) {
  LinhaStock compra = linha(10);
  compra.custo = 500;
  aplicar(documento(1), compra);
  EXPECT_EQ(stock(), 10);
  aplicar(documento(0), linha(4));  // no stock effect
  EXPECT_EQ(stock(), 10);
  aplicar(documento(-1), linha(4));
  EXPECT_EQ(stock(), 6);
  EXPECT_EQ(erro(documento(-1), linha(7)), "Stock insuficiente para \"Leite\": existência 6, pedido 7.");
  EXPECT_EQ(stock(), 6);
  // The same 7 units are accepted once the line allows negative stock: 6 - 7 = -1.
  LinhaStock negativo = linha(7);
  negativo.permite_negativo = true;
  aplicar(documento(-1), negativo);
  EXPECT_EQ(stock(), -1);
}

TEST_F(EfeitosStock, LotesNaEntradaENaNotaDeCredito) {
  LinhaStock sem_lote = linha(5);
  sem_lote.controla_lote = true;
  EXPECT_EQ(erro(documento(1), sem_lote), "Indique o lote de \"Leite\" (artigo com controlo de lotes).");
  EXPECT_EQ(stock(), 0);  // the whole line rolled back
  // A credit note without a batch takes it from the origin document's line.
  auto c = loja.pool().obter();
  int64_t fatura = teste::inserir_documento(c, "FT", 1);
  teste::inserir_linha(c, fatura, artigo, 5);
  c.executar("UPDATE documento_linhas SET lote = 'L-A', validade = '2026-01-01' WHERE documento_id = ?", {fatura});
  DocumentoStock nc = documento(1);
  // The link to the invoice is what lets the same line, refused above for lacking a batch, find
  // L-A.
  nc.doc_origem_id = fatura;
  aplicar(nc, sem_lote);
  EXPECT_EQ(lotes(), Json::parse(R"([{"custo":0,"lote":"L-A","quantidade":5.0}])"));
}

TEST_F(EfeitosStock, TransferenciaLevaOsLotesComOCusto) {
  LinhaStock entrada = linha(4);
  entrada.controla_lote = true;
  entrada.lote = "B";
  entrada.validade = "2026-03-01";
  entrada.custo = 700;
  aplicar(documento(1), entrada);
  // B was entered first and expires in March, A in May, so the stock is 9 in two batches with
  // different dates.
  entrada.lote = "A";
  entrada.validade = "2026-05-01";
  entrada.quantidade = 5;
  aplicar(documento(1), entrada);

  DocumentoStock ts = documento(2);
  ts.armazem_destino_id = 2;
  // Names no batch, so the transfer has to choose which ones to take.
  LinhaStock levar = linha(7);
  levar.controla_lote = true;
  aplicar(ts, levar);
  EXPECT_EQ(stock(1), 2);
  EXPECT_EQ(stock(2), 7);
  // Earliest expiry first: all of B (4), then 3 of A.
  EXPECT_EQ(lotes(2), Json::parse(R"([{"custo":700,"lote":"A","quantidade":3.0},{"custo":700,"lote":"B","quantidade":4.0}])"));
  ts.armazem_destino_id.reset();
  EXPECT_EQ(erro(ts, linha(1)), "Indique o armazém de destino da transferência.");
}

TEST_F(EfeitosStock, InventarioMoveADiferenca) {
  LinhaStock compra = linha(10);
  compra.custo = 500;
  aplicar(documento(1), compra);
  aplicar(documento(3), linha(10));  // counted as it stands: nothing moves
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM movimentos_stock WHERE artigo_id = ?", {artigo}), 1);
  // The count gives the new quantity, not the change: 8.5 against 10 writes a movement of -1.5.
  aplicar(documento(3), linha(8.5));
  EXPECT_EQ(stock(), 8.5);
  EXPECT_EQ(loja.pool().obter().real("SELECT quantidade FROM movimentos_stock ORDER BY id DESC LIMIT 1"), -1.5);
  // A batch count moves the batch by the difference and keeps its cost.
  LinhaStock entrada = linha(4);
  entrada.controla_lote = true;
  entrada.lote = "L";
  entrada.custo = 900;
  aplicar(documento(1), entrada);
  // The count of 6 is compared with the 4 in batch L, not with the article's 12.5, so stock rises
  // by 2 to 14.5. The line gives no cost, and the batch keeps its 900.
  LinhaStock contagem = linha(6);
  contagem.controla_lote = true;
  contagem.lote = "L";
  aplicar(documento(3), contagem);
  EXPECT_EQ(lotes(), Json::parse(R"([{"custo":900,"lote":"L","quantidade":6.0}])"));
  EXPECT_EQ(stock(), 14.5);
}

}  // namespace
}  // namespace mercalo::emissao
