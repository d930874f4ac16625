// documentos.obter: the document with its type's fields, VAT summary,
// electronic-invoicing state, transport data and the shop rule.
#include <gtest/gtest.h>

#include "apoio/emissao_de_teste.h"

namespace mercalo {
namespace {

using teste::LojaDeEmissao;

// Reads the same documents under changing conditions: first as returned on issue, then with
// electronic invoicing switched on, and last from a session of another shop. The order matters,
// since each step changes the state that the next one sees.
TEST(ObterDocumento, DocumentoComResumoTransporteEFacturacaoElectronica) {
  LojaDeEmissao loja;
  auto c = loja.pool().obter();
  // The company row must exist before issuing; its name and tax number come back in the document's
  // answer and in its electronic-invoicing state.
  c.executar("INSERT INTO empresa (id, nome, nif) VALUES (1, 'Loja Boa', '5417000000')");
  // An exempt article, carrying the reason M11, so that the invoice mixes a taxed line with an
  // exempt one.
  int64_t livro = c.inserir(
      "INSERT INTO artigos (referencia, descricao, taxa_iva_id, preco1, motivo_isencao, controla_stock) "
      "VALUES ('LV', 'Livro', 2, 500, 'M11', 0)");
  // Rice costs 1000 plus 140 of VAT and two books cost 1000 without VAT, so the payment of 2140
  // settles the document exactly.
  Json fr = loja.emitir({{"tipo", "FR"},
                         {"linhas", {LojaDeEmissao::linha(loja.arroz, 1), LojaDeEmissao::linha(livro, 2)}},
                         {"pagamentos", {LojaDeEmissao::pagamento("NU", 2140)}}});
  // One row for each rate and exemption reason, with the taxed row first and its reason null.
  EXPECT_EQ(fr["resumo_iva"], Json::parse(R"([{"base":1000,"iva":140,"motivo_isencao":null,"taxa":14.0},
                                              {"base":1000,"iva":0,"motivo_isencao":"M11","taxa":0.0}])"));
  EXPECT_EQ(fr["documento"]["tipo_desc"], "Factura/Recibo");
  EXPECT_EQ(fr["documento"]["utilizador"], "Administrador");
  EXPECT_EQ(fr["documento"]["armazem"], "Principal");
  // Null because electronic invoicing is still off at this point; the same document is read again
  // once it is on.
  EXPECT_TRUE(fr["fe"].is_null());
  EXPECT_TRUE(fr["fidelizacao"].is_null());
  EXPECT_EQ(fr["empresa"]["nome"], "Loja Boa");
  EXPECT_EQ(fr["opcoes"].size(), 4u);

  // Transport data given as an object comes back as an equal object, not as text.
  Json gt = loja.emitir({{"tipo", "GT"},
                         {"entidade_id", loja.cliente},
                         {"transporte", {{"viatura", "LD-12-34-AB"}}},
                         {"linhas", {LojaDeEmissao::linha(loja.arroz, 1)}}});
  EXPECT_EQ(gt["documento"]["transporte"], Json({{"viatura", "LD-12-34-AB"}}));

  // Written straight to the settings after both documents were issued. The FR then reads as
  // PENDENTE, so the state follows the setting at the time of reading, while the GT still has
  // none.
  c.executar("UPDATE config SET valor = '1' WHERE chave = 'fe.ativo'");
  const int64_t id = fr["documento"]["id"];
  EXPECT_EQ(loja.chamar("documentos.obter", {{"id", id}})["fe"], Json({{"estado", "PENDENTE"}, {"nif", "5417000000"}}));
  EXPECT_TRUE(loja.chamar("documentos.obter", {{"id", gt["documento"]["id"]}})["fe"].is_null());

  EXPECT_EQ(loja.erro("documentos.obter", {{"id", 999}}), "Registo não encontrado.");
  c.executar("INSERT INTO armazens (id, nome) VALUES (2, 'Loja 2')");
  // The FR was issued in the shop called Principal, so once the session is moved to shop 2 the
  // document is refused with an error instead of being returned.
  Sessao s = loja.entrar_como_admin();
  s.armazem_id = 2;
  definir_sessao(loja.estado(), s);
  EXPECT_EQ(loja.erro("documentos.obter", {{"id", id}}), "Este documento é de outra loja.");
}

TEST(ObterDocumento, LiquidacoesDerivadosIsencoesETransporteQueNaoEJson) {
  LojaDeEmissao loja;
  auto c = loja.pool().obter();
  // Two exempt articles of the same VAT rate that differ in their reason, M10 and M11, to check
  // that the summary does not merge them.
  const int64_t m10 = c.inserir(
      "INSERT INTO artigos (referencia, descricao, taxa_iva_id, preco1, motivo_isencao, controla_stock) "
      "VALUES ('M10', 'Isento 10', 2, 300, 'M10', 0)");
  const int64_t m11 = c.inserir(
      "INSERT INTO artigos (referencia, descricao, taxa_iva_id, preco1, motivo_isencao, controla_stock) "
      "VALUES ('M11', 'Isento 11', 2, 700, 'M11', 0)");
  Json ft = loja.emitir({{"tipo", "FT"},
                         {"entidade_id", loja.cliente},
                         {"linhas",
                          {LojaDeEmissao::linha(loja.arroz, 1), LojaDeEmissao::linha(m10, 1),
                           LojaDeEmissao::linha(m11, 1)}}});
  const int64_t ft_id = ft["documento"]["id"];
  // Three rows: 14% on the rice, and 0% once for M10 and once for M11. The document totals 1140 +
  // 300 + 700 = 2140.
  ASSERT_EQ(ft["resumo_iva"].size(), 3u);
  EXPECT_EQ(ft["resumo_iva"][0]["taxa"], 14.0);
  EXPECT_EQ(ft["resumo_iva"][1]["taxa"], 0.0);
  // Only asks that the two reasons differ, so the order between the exempt rows is left open.
  EXPECT_NE(ft["resumo_iva"][1]["motivo_isencao"], ft["resumo_iva"][2]["motivo_isencao"]);

  // Settles 1000 of the 2140, a partial payment, so that the amount settled and the invoice total
  // can be told apart in the check below.
  Json rc = loja.emitir({{"tipo", "RC"},
                         {"entidade_id", loja.cliente},
                         {"liquidar", {{{"documento_id", ft_id}, {"valor", 1000}}}},
                         {"pagamentos", {LojaDeEmissao::pagamento("NU", 1000)}}});
  const int64_t rc_id = rc["documento"]["id"];
  // The id and date are spliced into the JSON text because they vary from run to run; dump() keeps
  // the quotes around the date.
  EXPECT_EQ(rc["liquidacoes"], Json::parse(R"([{"data_emissao":)" + ft["documento"]["data_emissao"].dump() +
                                           R"(,"id":)" + std::to_string(ft_id) +
                                           R"(,"numero_doc":"FT 2025/1","total":2140,"valor":1000}])"));
  // The link is checked from both ends: the note names the invoice as its origin, and the invoice
  // lists the note among its derivados.
  Json nc = loja.emitir({{"tipo", "NC"},
                         {"doc_origem_id", ft_id},
                         {"entidade_id", loja.cliente},
                         {"motivo", "Devolução"},
                         {"linhas", {LojaDeEmissao::linha(m10, 1)}}});
  EXPECT_EQ(nc["documento"]["doc_origem"], "FT 2025/1");
  Json vista = loja.chamar("documentos.obter", {{"id", ft_id}});
  ASSERT_GE(vista["recibos"].size(), 1u);
  EXPECT_EQ(vista["recibos"][0]["id"], rc_id);
  EXPECT_EQ(vista["recibos"][0]["estado"], "N");
  // Exactly one entry, so the receipt, which also refers to this invoice, appears under recibos
  // and not here.
  ASSERT_EQ(vista["derivados"].size(), 1u);
  EXPECT_EQ(vista["derivados"][0]["numero_doc"], nc["documento"]["numero_doc"]);

  // Transport text that is not JSON comes back as it is stored; a document
  // without a warehouse opens from any shop.
  c.executar("UPDATE documentos SET transporte = 'carrinha azul', armazem_id = NULL WHERE id = ?", {ft_id});
  // With the warehouse cleared, the document has no shop to compare with that of the session, so
  // it opens where the first test got an error, and its warehouse name is null.
  Sessao s = loja.entrar_como_admin();
  s.armazem_id = 2;
  definir_sessao(loja.estado(), s);
  vista = loja.chamar("documentos.obter", {{"id", ft_id}});
  EXPECT_EQ(vista["documento"]["transporte"], "carrinha azul");
  EXPECT_TRUE(vista["documento"]["armazem"].is_null());
}

}  // namespace
}  // namespace mercalo
