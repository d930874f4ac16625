// documentos.anular: the refusals, and the reversal of stock, batches,
// settlements and credits, leaving the signed row itself untouched.
#include <gtest/gtest.h>

#include "apoio/emissao_de_teste.h"
#include "apoio/importacao_aberta_de_teste.h"

namespace mercalo {
namespace {

using teste::LojaDeEmissao;
using L = LojaDeEmissao;

// Tests issue their own documents through loja.emitir and then cancel them, so the checks run on
// rows the services wrote. Rice costs 1000 cêntimos before tax and 1140 with it, which is where
// the sums below come from.
struct AnulacaoDocumentos : ::testing::Test {
  LojaDeEmissao loja;

  // Pays the sale in full at 1140 a unit: vender(2) hands over 2280. The cast drops any fraction,
  // so use quantities whose product with 1140 is whole.
  int64_t vender(double quantidade) {
    Json fr = loja.emitir({{"tipo", "FR"},
                           {"linhas", {L::linha(loja.arroz, quantidade)}},
                           {"pagamentos", {L::pagamento("NU", int64_t(quantidade * 1140))}}});
    return fr["documento"]["id"];
  }
  // Takes an amount before tax, not a quantity. The integer division turns 5000 into 5 units, owed
  // as 5700 with tax; an amount that is not a multiple of 1000 would be rounded down. No payment
  // is passed, so the total stays pending.
  int64_t facturar(int64_t centimos_sem_iva) {
    Json ft = loja.emitir(
        {{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.arroz, centimos_sem_iva / 1000)}}});
    return ft["documento"]["id"];
  }
  // liquidar names each invoice and the part settled on it; valor is the cash received and has to
  // match the sum of those parts, as in 10000 + 5000 = 15000.
  int64_t receber(const Json& liquidar, int64_t valor) {
    Json rc = loja.emitir({{"tipo", "RC"},
                           {"entidade_id", loja.cliente},
                           {"liquidar", liquidar},
                           {"pagamentos", {L::pagamento("NU", valor)}}});
    return rc["documento"]["id"];
  }
  // The default motive is long enough to be accepted, so tests about other rules are not stopped
  // by the motive check.
  Json anular(int64_t id, const std::string& motivo = "Erro do operador") {
    return loja.chamar("documentos.anular", {{"id", id}, {"motivo", motivo}});
  }
  std::string recusa(int64_t id, const std::string& motivo = "Erro do operador") {
    return loja.erro("documentos.anular", {{"id", id}, {"motivo", motivo}});
  }
  // Dereferences the result directly, so the id must exist. N is the state before cancelling and A
  // the state after.
  std::string estado(int64_t id) {
    return *loja.pool().obter().texto("SELECT estado FROM documentos WHERE id = ?", {id});
  }
};

TEST_F(AnulacaoDocumentos, MotivoAparadoComPeloMenosCincoBytes) {
  const int64_t fr = vender(1);
  // The limit applies to the trimmed text. "  abc  " is seven bytes but trims to three. The last
  // case loses its two non-breaking spaces, two bytes each in UTF-8, and keeps four; untrimmed it
  // would be eight bytes and pass.
  for (const char* motivo : {"", "      ", "  abc  ", "\u00a0abcd\u00a0"})
    EXPECT_EQ(recusa(fr, motivo), "Indique o motivo da anulação.") << motivo;
  EXPECT_EQ(estado(fr), "N");
  // Exactly five bytes remain after trimming, the shortest motive accepted, and the trimmed form
  // is what gets stored.
  EXPECT_TRUE(anular(fr, "  abcde \t").is_null());
  EXPECT_EQ(*loja.pool().obter().texto("SELECT motivo_anulacao FROM documentos WHERE id = ?", {fr}), "abcde");
  EXPECT_EQ(*loja.pool().obter().inteiro(
                "SELECT COUNT(*) FROM auditoria WHERE acao = 'ANULAR' AND detalhe = 'FR 2025/1: abcde' "
                "AND utilizador_id = 1"),
            1);
}

TEST_F(AnulacaoDocumentos, SegundaAnulacaoRecusadaSemNadaMudar) {
  const int64_t fr = vender(2);
  anular(fr);
  // Read after the first cancellation, so a second reversal would show up as a different figure.
  const double stock = loja.stock(loja.arroz);
  EXPECT_EQ(recusa(fr), "O documento já está anulado.");
  EXPECT_EQ(loja.stock(loja.arroz), stock);
  // One movement comes from the sale and one from its reversal; a repeated reversal would add a
  // third.
  EXPECT_EQ(loja.inteiro("SELECT COUNT(*) FROM movimentos_stock WHERE documento_id = ?", fr), 2);
  EXPECT_EQ(recusa(999999), loja.erro("documentos.obter", {{"id", 999999}}));

  {
    auto c = loja.pool().obter();
    teste::abrir_importacao_de_teste(c);
  }
  // Inserted by hand because the row must carry importado = 1 and an old series and date.
  const int64_t importado = loja.pool().obter().inserir(
      "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
      "entidade_nif, utilizador_id, importado) VALUES ('FT', 'D', 7, 'FT D/7', '2020-01-01', '2020-01-01 10:00:00', "
      "'Antigo', '999999999', 1, 1)");
  // The arguments go by position here, id and then motivo, so the array form of the call is
  // covered too.
  EXPECT_EQ(loja.erro("documentos.anular", Json::array({importado, "Erro do operador"})),
            "Os documentos importados do DORUNA não podem ser anulados no sistema novo. Emita uma nota de crédito.");
  EXPECT_EQ(estado(importado), "N");
}

TEST_F(AnulacaoDocumentos, DocumentoComunicadoAAgtRecusado) {
  auto c = loja.pool().obter();
  const std::string comunicado =
      "Este documento foi comunicado à AGT (facturação electrónica) e não pode ser anulado só no Mercalo. "
      "Corrija-o com uma nota de crédito, que também é comunicada.";
  // pendente and invalido get a row in fe_envios below; fr and the receipt get none, so for them
  // the configuration alone decides.
  const int64_t pendente = vender(1), invalido = vender(1), fr = vender(1), ft = facturar(1000);
  const int64_t rc = receber({{{"documento_id", ft}, {"valor", 1140}}}, 1140);
  const int64_t pp =
      loja.emitir({{"tipo", "PP"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.arroz, 1)}}})["documento"]
                 ["id"];
  // A PENDENTE row blocks the cancellation, while an INVALIDO one does not.
  c.executar("INSERT INTO fe_envios (documento_id, estado) VALUES (?, 'PENDENTE'), (?, 'INVALIDO')",
             {pendente, invalido});
  EXPECT_EQ(recusa(pendente), comunicado);
  EXPECT_TRUE(anular(invalido).is_null());

  // Without a row, from the day the sender starts.
  const std::string dia = *c.texto("SELECT data_emissao FROM documentos WHERE id = ?", {fr});
  // The upsert works whether or not the keys already exist. With fe.desde equal to the sale's own
  // date, the refusal of fr shows that the starting day itself is included.
  c.executar(
      "INSERT INTO config (chave, valor) VALUES ('fe.ativo', '1'), ('fe.desde', ?) "
      "ON CONFLICT (chave) DO UPDATE SET valor = excluded.valor",
      {dia});
  EXPECT_EQ(recusa(fr), comunicado);
  // A receipt has its own sentence; a pro-forma is never checked.
  EXPECT_EQ(recusa(rc),
            "Este recibo foi comunicado à AGT (facturação electrónica) e não pode ser anulado só no Mercalo. "
            "Regularize com a AGT ou emita os documentos de correcção.");
  EXPECT_TRUE(anular(pp).is_null());
  // Moving the start far ahead puts fr before it, and with no row in fe_envios either, the same
  // sale can now be cancelled.
  c.executar("UPDATE config SET valor = '9999-12-31' WHERE chave = 'fe.desde'");
  EXPECT_TRUE(anular(fr).is_null());
}

TEST_F(AnulacaoDocumentos, ReciboAnuladoDevolveADividaEDepoisAFacturaAnulaSe) {
  // With tax these come to 11400 and 5700. The receipt pays 10000 and 5000 of them, leaving 1400
  // and 700 pending.
  const int64_t ft1 = facturar(10000), ft2 = facturar(5000);
  const std::string pendente = "SELECT valor_pendente FROM documentos WHERE id = ?";
  const int64_t rc = receber({{{"documento_id", ft1}, {"valor", 10000}}, {{"documento_id", ft2}, {"valor", 5000}}},
                             15000);
  ASSERT_EQ(loja.inteiro(pendente, ft1), 1400);
  ASSERT_EQ(loja.inteiro(pendente, ft2), 700);

  EXPECT_EQ(recusa(ft1), "O documento tem recibos ou notas de crédito associados. Anule-os primeiro.");
  const std::string no_fluxo = "SELECT COALESCE(SUM(valor), 0) FROM vw_fluxo WHERE origem = 'DOCUMENTO' AND origem_id = ?";
  ASSERT_EQ(loja.inteiro(no_fluxo, rc), 15000);
  // Gives back exactly what the receipt settled, 1400 + 10000 = 11400 and 700 + 5000 = 5700, and
  // takes its 15000 out of vw_fluxo.
  anular(rc);
  EXPECT_EQ(loja.inteiro(no_fluxo, rc), 0);
  EXPECT_EQ(loja.inteiro(pendente, ft1), 11400);
  EXPECT_EQ(loja.inteiro(pendente, ft2), 5700);
  EXPECT_EQ(loja.inteiro(pendente, rc), 0);
  EXPECT_EQ(loja.inteiro("SELECT COUNT(*) FROM recibo_documentos WHERE recibo_id = ?", rc), 2);  // history stays
  Json vista = loja.chamar("documentos.obter", {{"id", ft1}});
  // Because the links are kept, the invoice still lists the receipt and has to show it as
  // cancelled.
  EXPECT_EQ(vista["recibos"][0]["estado"], "A");

  anular(ft1);
  EXPECT_EQ(loja.inteiro(pendente, ft1), 0);
  EXPECT_EQ(estado(ft1), "A");
}

TEST_F(AnulacaoDocumentos, CreditoConsumidoRecusaANotaEVoltaQuandoOReciboEAnulado) {
  const int64_t ft = facturar(1000);
  // The invoice is already paid in full when the credit note is issued, and the note's whole 1140
  // is then available as credit.
  receber({{{"documento_id", ft}, {"valor", 1140}}}, 1140);
  Json nc = loja.emitir(
      {{"tipo", "NC"},
       {"doc_origem_id", ft},
       {"entidade_id", loja.cliente},
       {"motivo", "Devolução"},
       {"linhas", {L::linha(loja.arroz, 1)}}});
  const int64_t nc_id = nc["documento"]["id"];
  const std::string credito = "SELECT credito_disponivel FROM documentos WHERE id = ?";
  ASSERT_EQ(loja.inteiro(credito, nc_id), 1140);

  const int64_t outra = facturar(1000);
  // Paying with CS spends the credit, taking credito_disponivel from 1140 to 0. The note cannot be
  // cancelled while this receipt stands.
  const int64_t rc = loja.emitir({{"tipo", "RC"},
                                  {"entidade_id", loja.cliente},
                                  {"liquidar", {{{"documento_id", outra}, {"valor", 1140}}}},
                                  {"pagamentos", {L::pagamento("CS", 1140)}}})["documento"]["id"];
  ASSERT_EQ(loja.inteiro(credito, nc_id), 0);
  EXPECT_EQ(recusa(nc_id),
            "O crédito ou a dívida deste documento já foi movimentado (compensação, devolução ou regularização). "
            "Anule primeiro esse movimento.");
  // The receipt must go first: that restores the 1140 and unlocks the note. Unlike
  // recibo_documentos, credito_utilizacoes keeps no row for the cancelled receipt.
  anular(rc);
  EXPECT_EQ(loja.inteiro(credito, nc_id), 1140);
  EXPECT_EQ(loja.inteiro("SELECT COUNT(*) FROM credito_utilizacoes WHERE documento_id = ?", rc), 0);
  anular(nc_id);
  EXPECT_EQ(loja.inteiro(credito, nc_id), 0);
}

TEST_F(AnulacaoDocumentos, DevolucoesERegularizacoesVivasRecusam) {
  auto c = loja.pool().obter();
  const std::string movimentado =
      "O crédito ou a dívida deste documento já foi movimentado (compensação, devolução ou regularização). "
      "Anule primeiro esse movimento.";
  // One invoice for each kind of blocking record: a refund without a treasury movement, a refund
  // with one, and an account regularisation.
  const int64_t caixa = facturar(1000), tesouraria = facturar(1000), regularizada = facturar(1000);
  c.executar("INSERT INTO credito_devolucoes (credito_id, valor, data) VALUES (?, 100, '2025-01-01')", {caixa});
  const int64_t mov = c.inserir(
      "INSERT INTO movimentos_tesouraria (data, data_hora, conta_id, tipo, valor, descricao, utilizador_id) "
      "VALUES ('2025-01-01', '2025-01-01 10:00:00', 1, 'SAIDA', 100, 'Devolução', 1)");
  c.executar("INSERT INTO credito_devolucoes (credito_id, movimento_id, valor, data) VALUES (?, ?, 100, '2025-01-01')",
             {tesouraria, mov});
  const int64_t reg = c.inserir(
      "INSERT INTO cc_regularizacoes (data, data_hora, entidade_id, tipo, valor, justificacao, utilizador_id) "
      "VALUES ('2025-01-01', '2025-01-01 10:00:00', ?, 'ANULAR', 100, 'Acerto', 1)",
      {loja.cliente});
  c.executar("INSERT INTO cc_regularizacao_docs (regularizacao_id, documento_id, valor) VALUES (?, ?, 100)",
             {reg, regularizada});
  for (int64_t id : {caixa, tesouraria, regularizada}) EXPECT_EQ(recusa(id), movimentado) << id;

  // Marking the movement or the regularisation as anulado lifts the block, although the rows
  // linking them to the invoices remain. The till refund has no movimento_id, so nothing can be
  // marked for it.
  c.executar("UPDATE movimentos_tesouraria SET anulado = 1 WHERE id = ?", {mov});
  c.executar("UPDATE cc_regularizacoes SET anulado = 1 WHERE id = ?", {reg});
  EXPECT_EQ(recusa(caixa), movimentado);  // paid from the till: always counts
  EXPECT_TRUE(anular(tesouraria).is_null());
  EXPECT_TRUE(anular(regularizada).is_null());
}

TEST_F(AnulacaoDocumentos, VendaAnuladaRepoeStockELotesExactamente) {
  auto c = loja.pool().obter();
  c.executar("UPDATE artigos SET controla_lote = 1 WHERE id = ?", {loja.arroz});
  // L1 holds only 5 of the 100 in stock. The sale of 2 must move both figures, 100 to 98 and 5 to
  // 3, and the reversal must restore both.
  c.executar("INSERT INTO lotes (artigo_id, armazem_id, lote, validade, quantidade) VALUES (?, 1, 'L1', '2030-01-01', 5)",
             {loja.arroz});
  Json fr = loja.emitir({{"tipo", "FR"},
                         {"linhas", {{{"artigo_id", loja.arroz}, {"quantidade", 2}, {"lote", "L1"}}}},
                         {"pagamentos", {L::pagamento("NU", 2280)}}});
  const int64_t id = fr["documento"]["id"];
  ASSERT_EQ(loja.stock(loja.arroz), 98);
  ASSERT_EQ(*c.real("SELECT quantidade FROM lotes WHERE lote = 'L1'"), 3);

  anular(id);
  EXPECT_EQ(loja.stock(loja.arroz), 100);
  EXPECT_EQ(*c.real("SELECT quantidade FROM lotes WHERE lote = 'L1'"), 5);
  // The batch trail keeps the sale, answered by its reversal, and tracing
  // the batch shows the sale as cancelled.
  EXPECT_EQ(c.linhas("SELECT quantidade FROM lote_movimentos WHERE documento_id = ? ORDER BY id", {id}),
            Json::parse(R"([{"quantidade":-2.0},{"quantidade":2.0}])"));
  const Json rastreio = loja.chamar("relatorios.rastreio", {{"lote", "L1"}});
  ASSERT_EQ(rastreio.size(), 1u);
  // The batch was inserted without a movement, so its two movements add up to 0; saldo must still
  // show the 5 on hand.
  EXPECT_EQ(rastreio[0]["saldo"], 5.0);
  ASSERT_EQ(rastreio[0]["movimentos"].size(), 2u);
  for (const Json& m : rastreio[0]["movimentos"]) {
    EXPECT_EQ(m["numero_doc"], "FR 2025/1");
    EXPECT_EQ(m["estado"], "A");
  }
  // The sale's own movement stays as written, and the reversal is a second row with the opposite
  // sign and its own description.
  EXPECT_EQ(c.linhas("SELECT quantidade, descricao FROM movimentos_stock WHERE documento_id = ? ORDER BY id", {id}),
            Json::parse(R"([{"descricao":"FR 2025/1 — Arroz","quantidade":-2.0},
                            {"descricao":"Anulação FR 2025/1","quantidade":2.0}])"));
}

TEST_F(AnulacaoDocumentos, TransferenciaRevertidaNosDoisArmazens) {
  loja.pool().obter().executar("INSERT INTO armazens (id, nome) VALUES (2, 'Loja 2')");
  // Moves 30 of the 100 to warehouse 2, so the reversal has two sides to undo: up to 100 in the
  // first and down to 0 in the second.
  Json ts = loja.emitir({{"tipo", "TS"}, {"armazem_destino_id", 2}, {"linhas", {L::linha(loja.feijao, 30)}}});
  ASSERT_DOUBLE_EQ(loja.stock(loja.feijao, 2), 30);
  anular(ts["documento"]["id"]);
  EXPECT_DOUBLE_EQ(loja.stock(loja.feijao, 1), 100);
  EXPECT_DOUBLE_EQ(loja.stock(loja.feijao, 2), 0);
}

TEST_F(AnulacaoDocumentos, DocumentoAssinadoSoMudaOEstadoEOsCamposDaAnulacao) {
  const int64_t ft = facturar(3000);
  auto c = loja.pool().obter();
  // Reads whole rows, so a column added to either table later is compared without changing this
  // test.
  auto ler = [&] {
    return std::make_pair(*c.linha("SELECT * FROM documentos WHERE id = ?", {ft}),
                          c.linhas("SELECT * FROM documento_linhas WHERE documento_id = ?", {ft}));
  };
  auto [antes, linhas_antes] = ler();
  // The document must really carry a hash, or the comparison would say nothing about signed rows.
  ASSERT_FALSE(antes["hash"].get<std::string>().empty());
  anular(ft, "Cliente desistiu");
  auto [depois, linhas_depois] = ler();
  EXPECT_EQ(linhas_depois, linhas_antes);
  EXPECT_EQ(depois["estado"], "A");
  EXPECT_EQ(depois["motivo_anulacao"], "Cliente desistiu");
  EXPECT_EQ(depois["valor_pendente"], 0);
  // These are the only columns allowed to differ. Everything else, hash included, must be equal,
  // so a new column written on cancellation would have to be listed here.
  for (const char* campo : {"estado", "motivo_anulacao", "valor_pendente", "credito_disponivel"}) {
    antes.erase(campo);
    depois.erase(campo);
  }
  EXPECT_EQ(depois, antes);
}

TEST_F(AnulacaoDocumentos, PontosECupaoRevertidos) {
  auto c = loja.pool().obter();
  c.executar("INSERT INTO cupoes (codigo, tipo, valor, valor_minimo) VALUES ('PROMO10', 'PCT', 10, 0)");
  // The coupon is typed in lower case and still finds PROMO10. The 2000 paid is above the
  // undiscounted 1140, so the payment is enough whatever the discount.
  Json fr = loja.emitir({{"tipo", "FR"},
                         {"entidade_id", loja.cliente},
                         {"cupao", "promo10"},
                         {"linhas", {L::linha(loja.arroz, 1)}},
                         {"pagamentos", {L::pagamento("NU", 2000)}}});
  const int64_t id = fr["documento"]["id"];
  ASSERT_EQ(c.inteiro("SELECT utilizacoes FROM cupoes WHERE codigo = 'PROMO10'"), 1);
  // Removes any points recorded on issue so the sums rest on known rows: 30 earned and 10 spent on
  // this sale, plus an adjustment of 100 tied to no document.
  c.executar("DELETE FROM fidelizacao_movimentos");
  c.executar(
      "INSERT INTO fidelizacao_movimentos (entidade_id, documento_id, data_hora, tipo, pontos) "
      "VALUES (?1, ?2, '2025-01-01 10:00:00', 'GANHO', 30), (?1, ?2, '2025-01-01 10:00:00', 'RESGATE', -10), "
      "(?1, NULL, '2025-01-01 09:00:00', 'AJUSTE', 100)",
      {loja.cliente, id});
  const int64_t sem_pontos = vender(1);

  anular(id);
  anular(sem_pontos);
  EXPECT_EQ(c.inteiro("SELECT utilizacoes FROM cupoes WHERE codigo = 'PROMO10'"), 0);
  // One row takes back the net of the sale, 30 - 10 = 20, as -20. The query covers all documents,
  // so it also shows that the sale without points added no row.
  EXPECT_EQ(c.linhas("SELECT documento_id, pontos, descricao, utilizador_id FROM fidelizacao_movimentos "
                     "WHERE tipo = 'ANULACAO'"),
            Json::parse(R"([{"descricao":"Anulação de FR 2025/1","documento_id":)" + std::to_string(id) +
                        R"(,"pontos":-20,"utilizador_id":1}])"));
  Json vista = loja.chamar("documentos.obter", {{"id", id}});
  // ganhos and gastos still describe the original sale, with gastos as a positive number, while
  // saldo is the client's balance: 30 - 10 + 100 - 20 = 100.
  EXPECT_EQ(vista["fidelizacao"], Json({{"ganhos", 30}, {"gastos", 10}, {"saldo", 100}}));
  EXPECT_TRUE(loja.chamar("documentos.obter", {{"id", sem_pontos}})["fidelizacao"].is_null());
}

TEST_F(AnulacaoDocumentos, SemPermissaoNadaMuda) {
  const int64_t fr = vender(1);
  // The new session holds only the permission for issuing an FR, which is not enough to cancel
  // one, even with an acceptable motive.
  loja.entrar_com({"vendas.fatura_recibo"});
  EXPECT_EQ(recusa(fr, "x"), loja.erro("documentos.anular", {{"id", fr}, {"motivo", "y"}}));
  EXPECT_NE(recusa(fr), "Indique o motivo da anulação.");
  EXPECT_EQ(estado(fr), "N");
}

}  // namespace
}  // namespace mercalo
