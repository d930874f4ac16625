// Issue helpers: the type row and its permission, foreign-currency payments,
// change, compensation and the payment rows.
#include <gtest/gtest.h>

#include "apoio/loja_de_teste.h"
#include "core/erro.h"
#include "db/config.h"
#include "db/recusas.h"
#include "services/documentos/emissao/pagamentos.h"
#include "services/documentos/emissao/tipo_documento.h"

namespace mercalo::emissao {
namespace {

// Gives back the message of the Erro that f throws, or an empty text when f throws nothing, so
// comparing with a real phrase also fails when the refusal never came. Another exception type is
// not caught here and fails the test by itself.
std::string erro_de(const std::function<void()>& f) {
  try {
    f();
  } catch (const Erro& e) {
    return e.mensagem();
  }
  return "";
}

TEST(TipoDocumento, PermissaoDeCadaTipo) {
  // The last three rows are the fallback: codes are matched exactly, so the lower-case ft, the
  // empty code and an unknown one all ask for sistema.utilizadores instead of being refused here.
  const std::pair<const char*, const char*> casos[] = {
      {"FR", "vendas.fatura_recibo"},  {"FT", "vendas.fatura"},       {"GT", "vendas.fatura"},
      {"PP", "vendas.proforma"},       {"OR", "vendas.proforma"},     {"NE", "vendas.proforma"},
      {"NC", "vendas.nota_credito"},   {"ND", "vendas.nota_debito"},  {"RC", "tesouraria.recibo"},
      {"RA", "tesouraria.recibo"},     {"FC", "compras.fatura"},      {"AF", "compras.fatura"},
      {"VFR", "compras.fatura"},       {"VNC", "compras.fatura"},     {"VND", "compras.fatura"},
      {"VNE", "compras.fatura"},       {"VOR", "compras.fatura"},     {"VGT", "compras.fatura"},
      {"VRC", "tesouraria.pagamento"}, {"ES", "stock.entrada"},       {"SS", "stock.saida"},
      {"CI", "stock.saida"},           {"TS", "stock.transferencia"}, {"IN", "stock.inventario"},
      {"ft", "sistema.utilizadores"},  {"", "sistema.utilizadores"},  {"XX", "sistema.utilizadores"},
  };
  for (const auto& [codigo, permissao] : casos) EXPECT_EQ(permissao_de_emissao(codigo), permissao) << codigo;

  teste::LojaDeTeste loja;
  // With this single permission in the session, RA passes and FR, which needs
  // vendas.fatura_recibo, is refused.
  loja.entrar_com({"tesouraria.recibo"});
  EXPECT_NO_THROW(permissao_do_tipo(loja.estado(), "RA"));
  EXPECT_EQ(erro_de([&] { permissao_do_tipo(loja.estado(), "FR"); }), "Sem permissão para esta operação.");
}

TEST(TipoDocumento, LerTipoEPrecosComIva) {
  teste::BaseDeTeste base;
  auto c = base.pool().obter();
  TipoDoc nc = ler_tipo_documento(c, "NC");
  EXPECT_EQ(nc.descricao, "Nota de Crédito");
  EXPECT_EQ(nc.classe, "VENDA");
  EXPECT_EQ(nc.grupo, "VENDAS");
  EXPECT_EQ(nc.entidade, "C");
  EXPECT_EQ(nc.stock, 1);
  EXPECT_EQ(nc.conta_corrente, -1);
  EXPECT_TRUE(nc.assinado && nc.credito);
  EXPECT_FALSE(nc.pago_no_acto || nc.externo);
  TipoDoc es = ler_tipo_documento(c, "ES");
  // A type without an entity reads as no value, not as an empty text, so callers have to test for
  // presence.
  EXPECT_EQ(es.entidade, std::nullopt);
  EXPECT_FALSE(es.assinado);
  // A flag is true only when it is exactly 1.
  c.executar("UPDATE tipos_documento SET assinado = 2, validade_dias = 15 WHERE codigo = 'FC'");
  EXPECT_FALSE(ler_tipo_documento(c, "FC").assinado);
  EXPECT_EQ(ler_tipo_documento(c, "FC").validade_dias, 15);
  // Switching GT off makes it answer with the same phrase as a code that does not exist. The
  // lower-case ft is there because the look-up does not fold case.
  c.executar("UPDATE tipos_documento SET ativo = 0 WHERE codigo = 'GT'");
  for (const char* codigo : {"GT", "XX", "ft"})
    EXPECT_EQ(erro_de([&] { ler_tipo_documento(c, codigo); }), std::string("Tipo de documento inválido: ") + codigo);

  EXPECT_FALSE(precos_com_iva(c));
  // Only the exact text 1 turns the setting on: it is neither trimmed nor read as a boolean word,
  // so " 1" and "true" both count as off.
  for (auto [valor, sim] : {std::pair{"1", true}, {"0", false}, {"true", false}, {" 1", false}, {"", false}}) {
    db::gravar_config(c, "vendas.precos_com_iva", valor);
    EXPECT_EQ(precos_com_iva(c), sim) << valor;
  }
}

// The order of the members matters: c is taken from the pool of base, so base has to be built
// first, and being declared first it is also destroyed last, after the connection.
class PagamentosDeEmissao : public ::testing::Test {
 protected:
  teste::BaseDeTeste base;
  db::Ligacao c = base.pool().obter();
  // A currency is accepted only when it is active and its rate is above zero, so both columns are
  // set here. The tests below then spoil one at a time.
  void SetUp() override { c.executar("UPDATE moedas SET cambio = 912.5, ativo = 1 WHERE codigo = 'USD'"); }
};

TEST_F(PagamentosDeEmissao, MoedaEstrangeira) {
  // Five requests go in and three lines come out. The cash line of 0 is dropped, and so is the USD
  // one with 0 in currency, although its valor says 500. For " USD " the code is trimmed and the
  // 999 sent is ignored: the value becomes 2000 × 912.5 = 1 825 000. AOA is handled as plain
  // kwanzas and leaves its currency slot empty.
  Pagamentos p = validar_moeda_estrangeira(c,
                                           {{"NU", 0, std::nullopt, std::nullopt},
                                            {"MB", 1500, "AOA", std::nullopt},
                                            {"NU", 999, " USD ", 2000},
                                            {"NU", 500, "USD", 0},
                                            {"TB", 300, "", std::nullopt}},
                                           true);
  // linhas and moedas run in parallel, one slot of moedas for each line kept. A dropped request
  // has to vanish from both, or the rates would slip to the wrong lines.
  ASSERT_EQ(p.linhas.size(), 3u);
  EXPECT_EQ(p.linhas[0].modo, "MB");
  EXPECT_EQ(p.linhas[0].valor, 1500);
  EXPECT_FALSE(p.moedas[0]);
  EXPECT_EQ(p.linhas[1].modo, "NU");
  EXPECT_EQ(p.linhas[1].valor, 1825000);
  ASSERT_TRUE(p.moedas[1]);
  EXPECT_EQ(p.moedas[1]->moeda, "USD");
  EXPECT_EQ(p.moedas[1]->valor_moeda, 2000);
  EXPECT_EQ(p.moedas[1]->cambio, 912.5);
  EXPECT_EQ(p.linhas[2].modo, "TB");
  // When nothing is left after dropping the zero lines the result is empty, not an error.
  EXPECT_TRUE(validar_moeda_estrangeira(c, {{"NU", 0, std::nullopt, std::nullopt}}, true).linhas.empty());
  // Half away from zero: 3 × 0.5 cêntimos.
  c.executar("UPDATE moedas SET cambio = 0.5 WHERE codigo = 'USD'");
  EXPECT_EQ(validar_moeda_estrangeira(c, {{"NU", 0, "USD", 3}}, true).linhas[0].valor, 2);

  // Each row breaks one rule while USD still has a good rate. The code is not folded to upper
  // case, so usd finds no currency, and the phrase repeats it as it was sent.
  struct {
    PagamentoPedido pedido;
    bool pago_no_acto;
    const char* erro;
  } recusas[] = {
      {{"MB", 0, "USD", 2000}, true, "Moeda estrangeira só em numerário (o troco sai em kwanzas)."},
      {{"NU", 0, "USD", 2000},
       false,
       "A moeda estrangeira recebe-se em documentos pagos no acto (factura/recibo, recibo)."},
      {{"NU", 0, "usd", 2000}, true, "Defina o câmbio do dia de usd em Tabelas → Moedas."},
      {{"NU", 0, "GBP", 2000}, true, "Defina o câmbio do dia de GBP em Tabelas → Moedas."},
  };
  for (const auto& r : recusas)
    EXPECT_EQ(erro_de([&] { validar_moeda_estrangeira(c, {r.pedido}, r.pago_no_acto); }), r.erro);
  // An active currency with a rate of 0 is refused as if no rate had been set, otherwise the
  // payment would be worth nothing.
  c.executar("UPDATE moedas SET cambio = 0 WHERE codigo = 'USD'");
  EXPECT_EQ(erro_de([&] {
              validar_moeda_estrangeira(c, {{"NU", 0, "USD", 1}}, true);
            }),
            "Defina o câmbio do dia de USD em Tabelas → Moedas.");
  // The reverse case: the rate is good but the currency is inactive, and the phrase is the same.
  c.executar("UPDATE moedas SET cambio = 900, ativo = 0 WHERE codigo = 'USD'");
  EXPECT_EQ(erro_de([&] {
              validar_moeda_estrangeira(c, {{"NU", 0, "USD", 1}}, true);
            }),
            "Defina o câmbio do dia de USD em Tabelas → Moedas.");
}

TEST_F(PagamentosDeEmissao, TrocoCompensacaoELinhas) {
  const PagamentoMoeda usd{"USD", 2000, 912.5};
  // The payments come in by value because validar_troco takes the change out of the lines
  // themselves. That is what lets ambos be used twice with its first amounts intact.
  auto troco = [](Pagamentos p, int64_t t) {
    validar_troco(p, t);
    std::vector<int64_t> r;
    for (const auto& l : p.linhas) r.push_back(l.valor);
    return r;
  };
  Pagamentos ambos{{{"NU", 1000}, {"NU", 800}}, {usd, std::nullopt}};
  // A kwanza cash line is preferred even when a foreign one comes first: 800 - 500 = 300, and the
  // USD line keeps its 1000.
  EXPECT_EQ(troco(ambos, 500), (std::vector<int64_t>{1000, 300}));
  // The change is not split between lines. 800 cannot cover 900, so the whole of it leaves the
  // foreign line: 1000 - 900 = 100.
  EXPECT_EQ(troco(ambos, 900), (std::vector<int64_t>{100, 800}));  // no kwanza line covers it
  EXPECT_EQ(troco({{{"NU", 1000}}, {usd}}, 500), (std::vector<int64_t>{500}));
  // The first cash line that covers the change is used, and an equal amount is enough: 300 - 300 =
  // 0. The line stays in the list with 0, and the MB line before it is passed over.
  EXPECT_EQ(troco({{{"MB", 500}, {"NU", 300}, {"NU", 700}}, {std::nullopt, std::nullopt, std::nullopt}}, 300),
            (std::vector<int64_t>{500, 0, 700}));
  // One case has no cash at all, the other has cash but only 400 for a change of 500. Both get the
  // same phrase.
  for (Pagamentos sem : {Pagamentos{{{"MB", 2000}}, {std::nullopt}}, Pagamentos{{{"NU", 400}}, {std::nullopt}}})
    EXPECT_EQ(erro_de([&] { validar_troco(sem, 500); }), "O troco só pode ser dado em numerário.");

  // Only the CS lines are added, 300 + 100, and the code is compared with its case.
  EXPECT_EQ(valor_compensado({{"CS", 300}, {"NU", 200}, {"CS", 100}}), 400);
  EXPECT_EQ(valor_compensado({{"cs", 300}}), 0);

  // The payment rows need a document to belong to, and that document names a user, so both are
  // stored first.
  c.executar_script(R"(
    INSERT INTO utilizadores (id, nome, login, senha_hash) VALUES (1, 'Ana', 'ana', 'x');
    INSERT INTO documentos (id, tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome,
                            entidade_nif, utilizador_id, total)
      VALUES (1, 'FR', 'A', 1, 'FR A/1', '2025-03-07', '2025-03-07T10:00:00', 'C', '999999999', 1, 2000);
  )");
  // Each line is stored with the slot of the same index: the first takes the three USD columns,
  // the second has no currency and leaves them null.
  inserir_pagamento(c, 1, {{{"NU", 1825000}, {"MB", 300}}, {usd, std::nullopt}});
  EXPECT_EQ(c.linhas("SELECT modo_codigo, valor, moeda, valor_moeda, cambio FROM documento_pagamentos ORDER BY id"),
            Json::parse(R"([{"cambio":912.5,"modo_codigo":"NU","moeda":"USD","valor":1825000,"valor_moeda":2000},)"
                        R"({"cambio":null,"modo_codigo":"MB","moeda":null,"valor":300,"valor_moeda":null}])"));
  // The helper does not check the payment mode itself. An unknown one is stopped by the foreign
  // key, whose failure reaches the caller as an Erro with a fixed phrase.
  EXPECT_EQ(erro_de([&] { inserir_pagamento(c, 1, {{{"ZZ", 1}}, {std::nullopt}}); }), db::kFraseChaveEstrangeira);
}

}  // namespace
}  // namespace mercalo::emissao
