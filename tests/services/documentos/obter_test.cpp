// documentos.obter: the document with its type's fields, VAT summary,
// electronic-invoicing state, transport data and the shop rule.
#include <gtest/gtest.h>

#include "apoio/emissao_de_teste.h"

namespace mercalo {
namespace {

using teste::LojaDeEmissao;

TEST(ObterDocumento, DocumentoComResumoTransporteEFacturacaoElectronica) {
  LojaDeEmissao loja;
  auto c = loja.pool().obter();
  c.executar("INSERT INTO empresa (id, nome, nif) VALUES (1, 'Loja Boa', '5417000000')");
  int64_t livro = c.inserir(
      "INSERT INTO artigos (referencia, descricao, taxa_iva_id, preco1, motivo_isencao, controla_stock) "
      "VALUES ('LV', 'Livro', 2, 500, 'M11', 0)");
  Json fr = loja.emitir({{"tipo", "FR"},
                         {"linhas", {LojaDeEmissao::linha(loja.arroz, 1), LojaDeEmissao::linha(livro, 2)}},
                         {"pagamentos", {LojaDeEmissao::pagamento("NU", 2140)}}});
  EXPECT_EQ(fr["resumo_iva"], Json::parse(R"([{"base":1000,"iva":140,"motivo_isencao":null,"taxa":14.0},
                                              {"base":1000,"iva":0,"motivo_isencao":"M11","taxa":0.0}])"));
  EXPECT_EQ(fr["documento"]["tipo_desc"], "Factura/Recibo");
  EXPECT_EQ(fr["documento"]["utilizador"], "Administrador");
  EXPECT_EQ(fr["documento"]["armazem"], "Principal");
  EXPECT_TRUE(fr["fe"].is_null());
  EXPECT_TRUE(fr["fidelizacao"].is_null());
  EXPECT_EQ(fr["empresa"]["nome"], "Loja Boa");
  EXPECT_EQ(fr["opcoes"].size(), 4u);

  Json gt = loja.emitir({{"tipo", "GT"},
                         {"entidade_id", loja.cliente},
                         {"transporte", {{"viatura", "LD-12-34-AB"}}},
                         {"linhas", {LojaDeEmissao::linha(loja.arroz, 1)}}});
  EXPECT_EQ(gt["documento"]["transporte"], Json({{"viatura", "LD-12-34-AB"}}));

  c.executar("UPDATE config SET valor = '1' WHERE chave = 'fe.ativo'");
  const int64_t id = fr["documento"]["id"];
  EXPECT_EQ(loja.chamar("documentos.obter", {{"id", id}})["fe"], Json({{"estado", "PENDENTE"}, {"nif", "5417000000"}}));
  EXPECT_TRUE(loja.chamar("documentos.obter", {{"id", gt["documento"]["id"]}})["fe"].is_null());

  EXPECT_EQ(loja.erro("documentos.obter", {{"id", 999}}), "Registo não encontrado.");
  c.executar("INSERT INTO armazens (id, nome) VALUES (2, 'Loja 2')");
  Sessao s = loja.entrar_como_admin();
  s.armazem_id = 2;
  definir_sessao(loja.estado(), s);
  EXPECT_EQ(loja.erro("documentos.obter", {{"id", id}}), "Este documento é de outra loja.");
}

}  // namespace
}  // namespace mercalo
