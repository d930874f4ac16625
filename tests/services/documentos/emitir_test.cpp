// Issuing documents through documentos.emitir on a fresh shop: exact totals,
// numbers, signatures, payments, receipts, credit notes, refusals, rollback
// and the signature chain of each series.
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "agt/assinatura.h"
#include "agt/chaves.h"
#include "apoio/chaves_de_teste.h"
#include "apoio/emissao_de_teste.h"
#include "core/erro.h"
#include "db/config.h"
#include "segredos/chave_mestra.h"
#include "segredos/segredos.h"

namespace mercalo {
namespace {

using teste::LojaDeEmissao;

// Gives each test a newly built shop, because gtest constructs the fixture again for every TEST_F;
// numbers therefore restart at 1 and stock at its opening level. A test usually builds a request
// with the helpers here, issues it through the shop, then compares the returned JSON with rows
// read straight from the pool. Money is in integer cents: 3078 is signed as 30.78. The expected
// figures rest on rice at 1000 net, beans at 2000 net, 14% VAT and 100 of each in stock. Refusal
// tests also count rows, since the right sentence alone would not show that the transaction left
// nothing.
class EmissaoDocumentos : public ::testing::Test {
 protected:
  LojaDeEmissao loja;
  using L = LojaDeEmissao;

  // Builds the request for a sale paid on the spot. The extra fields are merged last, so a key
  // that is also set here is replaced by the caller's value.
  Json fr(Json linhas, Json pagamentos, Json extra = Json::object()) {
    Json p = {{"tipo", "FR"}, {"linhas", std::move(linhas)}, {"pagamentos", std::move(pagamentos)}};
    p.update(extra);
    return p;
  }
  // The table name is concatenated because SQL cannot bind an identifier, so pass literals. A
  // query that yields no value becomes -1, which no real count can equal, so the expectation fails
  // instead of passing as zero rows.
  int64_t contar(const std::string& tabela) {
    return loja.pool().obter().inteiro("SELECT COUNT(*) FROM " + tabela).value_or(-1);
  }
  // The line with its own net unit price.
  static Json com_preco(Json l, int64_t preco) {
    // The line was taken by value, so setting the price leaves the caller's own copy alone.
    l["preco_unitario"] = preco;
    return l;
  }
};

// Follows one sale from price to signature: 3 x 1000 = 3000, less 10% = 2700, plus 14% VAT (378) =
// 3078. The payment matches the total exactly, so both the change and the pending amount must be
// 0.
TEST_F(EmissaoDocumentos, FacturaReciboComDescontoAssinadaNaCadeia) {
  Json r = loja.emitir(fr({L::linha(loja.arroz, 3, 10)}, {L::pagamento("NU", 3078)}));
  const Json& d = r["documento"];
  EXPECT_EQ(d["numero_doc"], "FR 2025/1");
  EXPECT_EQ(d["total_bruto"], 3000);
  EXPECT_EQ(d["total_desconto"], 300);
  EXPECT_EQ(d["total_liquido"], 2700);
  EXPECT_EQ(d["total_iva"], 378);
  EXPECT_EQ(d["total"], 3078);
  EXPECT_EQ(d["valor_entregue"], 3078);
  EXPECT_EQ(d["troco"], 0);
  EXPECT_EQ(d["valor_pendente"], 0);
  EXPECT_EQ(d["entidade_nome"], "Consumidor Final");
  EXPECT_EQ(d["hash_versao"], "1");
  EXPECT_EQ(d["origem"], "P");
  const Json& l = r["linhas"][0];
  EXPECT_EQ(l["valor_desconto"], 300);
  EXPECT_EQ(l["valor_liquido"], 2700);
  EXPECT_EQ(l["valor_iva"], 378);
  EXPECT_EQ(l["preco_unitario"], 1000);
  EXPECT_DOUBLE_EQ(l["desconto_pct"].get<double>(), 10);
  // The whole array is compared, null currency columns included, so a column added to or dropped
  // from the answer fails here. Key order does not matter to the comparison.
  EXPECT_EQ(r["pagamentos"], Json::parse(R"([{"cambio":null,"descricao":"Numerário","modo_codigo":"NU",
                                               "moeda":null,"valor":3078,"valor_moeda":null}])"));
  EXPECT_DOUBLE_EQ(loja.stock(loja.arroz), 97);

  std::string hash = d["hash"];
  // Base64 turns the 128 bytes of a 1024-bit RSA signature into 172 characters. ASSERT stops the
  // test here, as the checks below mean nothing for a hash of another size.
  ASSERT_EQ(hash.size(), 172u);
  auto chave = agt::carregar_chave_assinatura(loja.estado());
  // The signed text is spelled out by hand instead of being built with texto_assinado, which pins
  // its exact format: date, date and time, number, total with two decimals, then the previous
  // hash. The first document of a series has no previous hash, so the text ends at the last
  // semicolon.
  EXPECT_TRUE(agt::verificar_rsa_sha1(chave, "2025-03-07;2025-03-07T10:15:00;FR 2025/1;30.78;", hash));
  EXPECT_EQ(d["hash_controlo"], agt::caracteres_controlo(hash));
  auto serie =
      loja.pool().obter().linha("SELECT ultimo_numero, ultimo_hash, descricao FROM series WHERE tipo_codigo = 'FR'");
  // The series row must move on together with the document: the next issue takes its number and
  // the previous hash from what is stored here.
  EXPECT_EQ((*serie)["ultimo_numero"], 1);
  EXPECT_EQ((*serie)["ultimo_hash"], hash);
  EXPECT_EQ((*serie)["descricao"], "Automática 2025");
}

TEST_F(EmissaoDocumentos, SemNumeroDeCertificadoAssinaComVersaoZero) {
  // Removing the certificate number must change the hash version to 0 and nothing else: the
  // document is still numbered and still signed with the same kind of text.
  loja.pool().obter().executar("DELETE FROM config WHERE chave = 'agt.numero_certificado'");
  Json d = loja.emitir(fr({L::linha(loja.arroz, 1)}, {L::pagamento("NU", 1140)}))["documento"];
  EXPECT_EQ(d["numero_doc"], "FR 2025/1");
  EXPECT_EQ(d["hash_versao"], "0");
  std::string hash = d["hash"];
  auto chave = agt::carregar_chave_assinatura(loja.estado());
  EXPECT_TRUE(agt::verificar_rsa_sha1(chave, "2025-03-07;2025-03-07T10:15:00;FR 2025/1;11.40;", hash));
}

// The key is taken inside the issue's transaction: a key replaced between two
// issues signs the next one; one enciphered under another master key refuses
// that issue, writing nothing, and the issue after it generates a new key.
TEST_F(EmissaoDocumentos, ChaveTrocadaEntreEmissoes) {
  const Json pedido = fr({L::linha(loja.arroz, 1)}, {L::pagamento("NU", 1140)});
  const std::string primeiro = loja.emitir(pedido)["documento"]["hash"];
  // Replaces the stored key between two issues. The shop object stays the same, so a copy of the
  // old key kept in memory and used without checking would make the next signature fail to verify.
  segredos::gravar_segredo(loja.pool(), "agt.chave_privada", teste::kChave1024);
  const Json d = loja.emitir(pedido)["documento"];
  const auto importada = agt::carregar_chave_assinatura(loja.estado());
  EXPECT_EQ(agt::pem_publica(importada), teste::kChave1024Publica);
  // The previous hash in this text was made with the old key, yet the new key signs over it:
  // changing the key does not restart the series' chain.
  EXPECT_TRUE(agt::verificar_rsa_sha1(
      importada, agt::texto_assinado(d["data_emissao"].get<std::string>(), d["data_hora"].get<std::string>(),
                                     d["numero_doc"].get<std::string>(), d["total"].get<int64_t>(), primeiro),
      d["hash"].get<std::string>()));

  // Enciphers a valid key under a different master key, then switches to the one the rest of the
  // test uses. The order matters: without the second switch the stored value would be readable and
  // the issue would not be refused.
  segredos::trocar_chave_mestra_para_testes(std::string(32, 'O'));
  const std::string alheia = segredos::cifrar_valor(teste::kChave1024);
  segredos::trocar_chave_mestra_para_testes(std::string(32, 'T'));
  // Stored as plain configuration because the value is already enciphered; the point is to put in
  // place a text that the current master key cannot open.
  db::gravar_config(loja.pool(), "agt.chave_privada", alheia);
  auto documentos = [&] { return loja.pool().obter().inteiro("SELECT COUNT(*) FROM documentos"); };
  const auto antes = documentos();
  EXPECT_EQ(loja.recusa(pedido), "A chave de assinatura mudou enquanto era preparada. Tente de novo.");
  EXPECT_EQ(documentos(), antes);
  // Two documents exist before the refusal and this one is number 3, so the refused issue used up
  // no number.
  EXPECT_EQ(loja.emitir(pedido)["documento"]["numero_doc"], "FR 2025/3");
  EXPECT_NE(agt::pem_publica(agt::carregar_chave_assinatura(loja.estado())), teste::kChave1024Publica);
}

// A number past the money or quantity bounds, or one that is not finite, is
// refused with a sentence naming its line or field before anything is
// written: no document, no number, no stock movement.
TEST_F(EmissaoDocumentos, NumerosForaDosLimitesRecusadosAntesDeGravar) {
  // Negative stock is allowed for rice so that huge quantities reach the bounds checks and are not
  // refused merely as insufficient stock.
  loja.pool().obter().executar("UPDATE artigos SET permite_negativo = 1 WHERE id = ?", {loja.arroz});
  // A finite quantity close to the largest double, with a 100% discount. A check made on the
  // discounted amount would see zero, so the quantity itself has to be judged first.
  const Json absurda = L::linha(loja.arroz, 1.7e308, 100);
  // 2^52 passes as a single price or payment, but two of them add up to 2^53. This separates the
  // check on each value from the check on the sum.
  const int64_t metade = int64_t(1) << 52;
  // The bad value is often on the second line, so the position named in the sentence is tested
  // too. The case of quantity 1e6 at price 1e15 passes both single checks, but the product, 1e21,
  // does not fit in 64 bits and must be caught before conversion to an integer.
  const struct {
    Json linhas;
    Json pagamentos;
    std::string frase;
  } casos[] = {
      {{absurda, absurda}, Json::array(), "Quantidade inválida na linha 1."},
      {{absurda}, Json::array(), "Quantidade inválida na linha 1."},
      {{L::linha(loja.arroz, 1), L::linha(loja.feijao, 1e13)}, Json::array(), "Quantidade inválida na linha 2."},
      {{L::linha(loja.arroz, 1), L::linha(loja.feijao, -1e300)}, Json::array(), "Quantidade inválida na linha 2."},
      {{L::linha(loja.arroz, 1), com_preco(L::linha(loja.feijao, 1), INT64_MAX)}, Json::array(),
       "Preço inválido na linha 2."},
      {{L::linha(loja.arroz, 1, std::numeric_limits<double>::infinity())}, Json::array(),
       "Desconto inválido na linha 1."},
      {{com_preco(L::linha(loja.arroz, 1e6), int64_t(1e15))}, Json::array(), "Valor inválido na linha 1."},
      {{com_preco(L::linha(loja.arroz, 1), metade), com_preco(L::linha(loja.feijao, 1), metade)}, Json::array(),
       "Total do documento inválido."},
      {{L::linha(loja.arroz, 1)}, {L::pagamento("NU", INT64_MAX)}, "Valor inválido no pagamento 1."},
      {{L::linha(loja.arroz, 1)}, {L::pagamento("NU", metade), L::pagamento("MB", metade), L::pagamento("NU", 2)},
       "Total dos pagamentos inválido."},
  };
  for (const auto& c : casos) {
    // This flag hides the fixture's helper of the same name inside the loop. Cases with payments
    // go as FR and the others as FT, which needs an identified customer; without one the refusal
    // would be about the customer, not the number.
    const bool fr = !c.pagamentos.empty();
    Json pedido = {{"tipo", fr ? "FR" : "FT"}, {"linhas", c.linhas}, {"pagamentos", c.pagamentos}};
    if (!fr) pedido["entidade_id"] = loja.cliente;
    EXPECT_EQ(loja.erro("documentos.emitir", pedido), c.frase) << pedido.dump();
  }
  // The stock row, too: a sale that would take it past the bounds.
  loja.pool().obter().executar("UPDATE stock SET quantidade = -9e11 WHERE artigo_id = ?", {loja.arroz});
  // 5e11 is an acceptable quantity on a line; it is the resulting stock, -9e11 - 5e11 = -1.4e12,
  // that is refused. The sentence already carries the number FT 2025/1, so this refusal comes
  // after numbering, and the zero counts that follow prove the rollback.
  EXPECT_EQ(loja.erro("documentos.emitir",
                      {{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.arroz, 5e11)}}}),
            "Quantidade em stock inválida para \"FT 2025/1 — Arroz\".");
  EXPECT_EQ(contar("documentos"), 0);
  EXPECT_EQ(contar("movimentos_stock"), 0);
  EXPECT_DOUBLE_EQ(loja.stock(loja.feijao), 100);
}

// A quantity below the smallest the system keeps (three decimals), or one
// whose line would come to nothing, is refused: no signed document of total
// 0, no stock moved by a fraction nobody sees.
TEST_F(EmissaoDocumentos, QuantidadesMenoresQueAUnidadeRecusadas) {
  // 0.0009 sits just under the limit, and 1e-320 is a subnormal double that is still greater than
  // zero, so a plain positive check would accept it. In the last case the quantity is allowed, but
  // 0.004 x 100 = 0.4 rounds to 0, and the line is refused for its total.
  const struct {
    double quantidade;
    int64_t preco;
    std::string frase;
  } casos[] = {
      {1e-320, 100000, "Quantidade inválida na linha 2: a menor quantidade é 0,001."},
      {1e-7, 100000, "Quantidade inválida na linha 2: a menor quantidade é 0,001."},
      {0.0009, 100000, "Quantidade inválida na linha 2: a menor quantidade é 0,001."},
      {0.004, 100, "Quantidade inválida na linha 2: o total da linha seria 0,00 Kz."},
  };
  for (const auto& c : casos) {
    const Json pedido = {{"tipo", "FT"},
                         {"entidade_id", loja.cliente},
                         {"linhas", {L::linha(loja.arroz, 1), com_preco(L::linha(loja.feijao, c.quantidade), c.preco)}}};
    EXPECT_EQ(loja.erro("documentos.emitir", pedido), c.frase) << c.quantidade;
  }
  EXPECT_EQ(contar("documentos"), 0);
  EXPECT_EQ(contar("movimentos_stock"), 0);
  EXPECT_DOUBLE_EQ(loja.stock(loja.feijao), 100);

  // The smallest quantity kept is sold like any other.
  const Json d = loja.emitir({{"tipo", "FT"},
                              {"entidade_id", loja.cliente},
                              {"linhas", {com_preco(L::linha(loja.feijao, 0.001), 100000)}}})["documento"];
  // 0.001 x 100000 = 100, so the smallest quantity gives a line with a real value, and stock drops
  // from 100 to 99.999 without being rounded back.
  EXPECT_EQ(d["total_liquido"], 100);
  EXPECT_DOUBLE_EQ(loja.stock(loja.feijao), 99.999);
}

TEST_F(EmissaoDocumentos, DocumentoEmitidoNaoRecebeLinhasNemPagamentos) {
  int64_t id = loja.emitir(fr({L::linha(loja.arroz, 1)}, {L::pagamento("NU", 1140)}))["documento"]["id"];
  auto c = loja.pool().obter();
  // Runs the SQL directly on a connection, past the issuing service, so the refusal has to come
  // from the database itself. If the statement is accepted, the returned marker lacks the expected
  // sentence and the test fails.
  const auto erro_sql = [&](const std::string& sql) {
    try {
      c.executar(sql, {id});
    } catch (const Erro& e) {
      return e.mensagem();
    }
    return std::string("(sem erro)");
  };
  // Searches within the message instead of comparing all of it, as the database layer may put its
  // own text around the sentence.
  EXPECT_NE(erro_sql("INSERT INTO documento_linhas (documento_id, linha, referencia, descricao, quantidade, "
                     "preco_unitario) VALUES (?, 2, 'X', 'Extra', 1, 1)")
                .find("Documento assinado: não pode receber linhas novas."),
            std::string::npos);
  EXPECT_NE(erro_sql("INSERT INTO documento_pagamentos (documento_id, modo_codigo, valor) VALUES (?, 'NU', 1)")
                .find("Documento assinado: não pode receber pagamentos novos."),
            std::string::npos);
  // The document keeps its one original line and one original payment, so the refused inserts left
  // nothing half done.
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM documento_linhas WHERE documento_id = ?", {id}), 1);
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM documento_pagamentos WHERE documento_id = ?", {id}), 1);
}

TEST_F(EmissaoDocumentos, TrocoEmNumerario) {
  // 140 by card and 2000 in cash make 2140 against a total of 1140. The change of 1000 can come
  // out of the cash part, which is what makes this mix acceptable.
  Json d = loja.emitir(fr({L::linha(loja.arroz, 1)}, {L::pagamento("MB", 140), L::pagamento("NU", 2000)}))["documento"];
  EXPECT_EQ(d["total"], 1140);
  EXPECT_EQ(d["valor_entregue"], 2140);
  EXPECT_EQ(d["troco"], 1000);
  // What stays in the till is what was paid less the change.
  auto pagos = loja.pool().obter().linhas("SELECT modo_codigo, valor FROM documento_pagamentos ORDER BY id");
  // The cash row holds 2000 - 1000 = 1000 and the card row its full 140, so the stored payments
  // add up to the total, 1140, and not to the 2140 handed over.
  EXPECT_EQ(pagos, Json::parse(R"([{"modo_codigo":"MB","valor":140},{"modo_codigo":"NU","valor":1000}])"));
}

TEST_F(EmissaoDocumentos, RecusasDePagamento) {
  // Foreign money is given as its own amount with the local value left at 0. The same payment by
  // card and in cash must be refused for different reasons: the mode in one, the missing exchange
  // rate in the other.
  const Json usd_cartao = {{"modo", "MB"}, {"valor", 0}, {"moeda", "USD"}, {"valor_moeda", 100}};
  const Json usd_dinheiro = {{"modo", "NU"}, {"valor", 0}, {"moeda", "USD"}, {"valor_moeda", 100}};
  const Json cliente = {{"entidade_id", loja.cliente}};
  // Most sentences depend on both the document type and the customer. Credit and points, for
  // instance, are refused first for lack of a customer and then, with one identified, for lack of
  // credit or of an active loyalty scheme. Against a total of 1140, paying 1000 leaves 1.40
  // missing.
  struct {
    std::string tipo;
    Json pagamentos;
    Json extra;
    std::string frase;
  } casos[] = {
      {"FR", {L::pagamento("NU", 1000)}, {}, "Valor pago insuficiente. Falta 1.40."},
      {"FR", {L::pagamento("MB", 2000)}, {}, "O troco só pode ser dado em numerário."},
      {"FR", {usd_cartao}, {}, "Moeda estrangeira só em numerário (o troco sai em kwanzas)."},
      {"FR", {usd_dinheiro}, {}, "Defina o câmbio do dia de USD em Tabelas → Moedas."},
      {"FR",
       {L::pagamento("CS", 1140)},
       {},
       "Identifique o cliente para pagar com o crédito dele (adiantamentos e notas de crédito)."},
      {"FR", {L::pagamento("CS", 1140)}, cliente, "Crédito disponível insuficiente para compensar: 0.00."},
      {"FR",
       {L::pagamento("DE", 1140)},
       {},
       "O pagamento com pontos exige um cliente identificado (vendas e recibos)."},
      {"FR",
       {L::pagamento("DE", 1140)},
       cliente,
       "A fidelização de clientes não está activa: não se pode pagar com pontos."},
      {"FT",
       {L::pagamento("CS", 100)},
       cliente,
       "A compensação de saldo só se usa em recibos, pagamentos a fornecedor e facturas/recibo."},
      {"FT",
       {usd_dinheiro},
       cliente,
       "A moeda estrangeira recebe-se em documentos pagos no acto (factura/recibo, recibo)."},
  };
  for (const auto& c : casos) {
    Json p = {{"tipo", c.tipo}, {"linhas", {L::linha(loja.arroz, 1)}}, {"pagamentos", c.pagamentos}};
    // An empty pair of braces in the table gives a null Json, not an empty object, and update
    // throws on null; hence the check.
    if (c.extra.is_object()) p.update(c.extra);
    EXPECT_EQ(loja.recusa(p), c.frase) << c.pagamentos.dump();
  }
  EXPECT_EQ(contar("documentos"), 0);
  EXPECT_EQ(contar("documento_pagamentos"), 0);
  EXPECT_DOUBLE_EQ(loja.stock(loja.arroz), 100);
}

TEST_F(EmissaoDocumentos, FacturaACreditoFicaEmDivida) {
  Json p = {{"tipo", "FT"},
            {"entidade_id", loja.cliente},
            {"linhas", {L::linha(loja.feijao, 2)}},
            {"pagamentos", {L::pagamento("NU", 1000)}}};
  // 2 x 2000 plus 14% is 4560. The 1000 sent as payment is recorded as handed over, but it does
  // not reduce the debt, creates no payment row and gives no change.
  Json d = loja.emitir(p)["documento"];
  EXPECT_EQ(d["numero_doc"], "FT 2025/1");
  EXPECT_EQ(d["entidade_nome"], "Cliente Bom");
  EXPECT_EQ(d["total"], 4560);
  EXPECT_EQ(d["valor_pendente"], 4560);
  EXPECT_EQ(d["valor_entregue"], 1000);
  EXPECT_EQ(d["troco"], 0);
  // No due date was sent, so it falls back to the issue date.
  EXPECT_EQ(d["data_vencimento"], "2025-03-07");
  EXPECT_EQ(contar("documento_pagamentos"), 0);

  // The same request without the customer must fail: a debt needs someone to owe it, and the
  // default final consumer does not count.
  p.erase("entidade_id");
  EXPECT_EQ(loja.recusa(p), "Factura a crédito exige um cliente identificado (não Consumidor Final).");
}

TEST_F(EmissaoDocumentos, ReciboComRetencaoNaFonte) {
  // 100 x 1000 = 100000 net plus 14000 VAT gives 114000. The net and the total are needed
  // separately below, since withholding is worked out on the net.
  Json ft = loja.emitir({{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.arroz, 100)}}});
  const int64_t ft_id = ft["documento"]["id"];
  ASSERT_EQ(ft["documento"]["total"], 114000);
  const std::string pendente = "SELECT valor_pendente FROM documentos WHERE id = ?";

  // The same invoice twice in one receipt counts as the sum of both entries.
  Json dobrado = {
      {"tipo", "RC"},
      {"entidade_id", loja.cliente},
      {"liquidar", {{{"documento_id", ft_id}, {"valor", 60000}}, {{"documento_id", ft_id}, {"valor", 60000}}}},
      {"pagamentos", {L::pagamento("NU", 120000)}}};
  // Each entry of 60000 fits within the debt of 114000, but together they make 120000. Checking
  // entries one at a time against the stored debt would let this through.
  EXPECT_EQ(loja.recusa(dobrado), "Valor a liquidar superior ao valor em dívida.");
  EXPECT_EQ(loja.inteiro(pendente, ft_id), 114000);

  // The customer withholds 6.5% of the net 100000, that is 6500, and pays 114000 - 6500 = 107500.
  // The receipt still settles the full 114000. The innermost braces make one object and the pair
  // around them a list holding it.
  Json rc = {{"tipo", "RC"},
             {"entidade_id", loja.cliente},
             {"liquidar", {{{"documento_id", ft_id}, {"valor", 114000}}}},
             {"retencoes", {{{"codigo", "II"}}}},
             {"pagamentos", {L::pagamento("NU", 107500)}}};
  Json r = loja.emitir(rc);
  EXPECT_EQ(r["documento"]["numero_doc"], "RC 2025/1");
  EXPECT_EQ(r["documento"]["total"], 114000);
  EXPECT_EQ(r["documento"]["total_retencao"], 6500);
  EXPECT_EQ(r["documento"]["valor_entregue"], 107500);
  EXPECT_EQ(r["retencoes"], Json::parse(R"([{"base":100000,"codigo":"II","descricao":"Imposto Industrial",
                                              "percentagem":6.5,"valor":6500}])"));
  EXPECT_EQ(r["liquidacoes"][0]["valor"], 114000);
  // The debt falls by the amount settled, not by the cash received; otherwise 6500 would stay
  // open.
  EXPECT_EQ(loja.inteiro(pendente, ft_id), 0);
  // Sending the same receipt again finds a debt of 0, so it is refused and the invoice cannot be
  // settled twice.
  EXPECT_EQ(loja.recusa(rc), "Valor a liquidar superior ao valor em dívida.");
}

TEST_F(EmissaoDocumentos, NotasDeCreditoDentroEAlemDoCreditavel) {
  Json origem = loja.emitir(fr({L::linha(loja.arroz, 3, 10)}, {L::pagamento("NU", 3078)}));
  const int64_t fr_id = origem["documento"]["id"];
  // Builds a credit note against the sale above. Cases replace the reason, the origin or the
  // customer through the extra fields, which are merged last.
  auto nc = [&](Json linhas, Json extra = Json::object()) {
    Json p = {{"tipo", "NC"}, {"doc_origem_id", fr_id}, {"motivo", "Devolução"}, {"linhas", std::move(linhas)}};
    p.update(extra);
    return p;
  };

  // The line sends neither price nor discount, so both come from the origin: 1000 less 10% is 900,
  // plus 126 VAT makes 1026. Stock goes from 97 back to 98.
  Json d = loja.emitir(nc({L::linha(loja.arroz, 1)}))["documento"];
  EXPECT_EQ(d["numero_doc"], "NC 2025/1");
  EXPECT_EQ(d["total"], 1026);  // the origin's price and discount
  // No till session is open here, so the amount stays as credit the customer can use.
  EXPECT_EQ(d["credito_disponivel"], 1026);
  EXPECT_DOUBLE_EQ(loja.stock(loja.arroz), 98);

  // One unit is already credited, so the limits are what remains: 2 units and 3078 - 1026 = 2052.
  // Raising the price to 2000 keeps the quantity legal but gives 2 x 2000 less 10% plus VAT =
  // 4104, over the value limit. Quantity and value are therefore checked separately.
  struct {
    Json pedido;
    std::string frase;
  } casos[] = {
      {nc({L::linha(loja.arroz, 3)}), "\"Arroz\": só pode creditar 2 (facturado 3, já creditado 1)."},
      {nc({{{"artigo_id", loja.arroz}, {"quantidade", 2}, {"preco_unitario", 2000}}}),
       "\"Arroz\": o valor a creditar (41.04) excede o valor ainda por creditar (20.52)."},
      {nc({L::linha(loja.feijao, 1)}),
       "\"Feijão\" não consta do documento de origem: só se credita o que foi facturado."},
      {nc({L::linha(loja.arroz, 1)}, {{"motivo", " "}}), "Indique o motivo de emissão do documento."},
      {nc({L::linha(loja.arroz, 1)}, {{"doc_origem_id", nullptr}}), "A nota de crédito exige o documento de origem."},
      {nc({L::linha(loja.arroz, 1)}, {{"entidade_id", loja.cliente}}),
       "A nota de crédito deve referir uma factura da mesma entidade."},
  };
  for (const auto& c : casos) EXPECT_EQ(loja.recusa(c.pedido), c.frase) << c.pedido.dump();

  // Crediting exactly the remainder is allowed, and 1026 + 2052 gives back the original 3078 with
  // no cent left over. After that even a single unit is refused.
  EXPECT_EQ(loja.emitir(nc({L::linha(loja.arroz, 2)}))["documento"]["total"], 2052);
  EXPECT_EQ(loja.recusa(nc({L::linha(loja.arroz, 1)})), "\"Arroz\": só pode creditar 0 (facturado 3, já creditado 3).");
}

TEST_F(EmissaoDocumentos, NotaDeCreditoDevolveEmDinheiroComCaixaAberta) {
  auto c = loja.pool().obter();
  // The open session is what sets this apart from the previous test: with it the credit note is
  // paid out in cash at once. It must exist before the sale, which is also expected to be tied to
  // it.
  int64_t sessao =
      c.inserir("INSERT INTO caixa_sessoes (posto_id, utilizador_id, aberta_em) VALUES (1, 1, '2025-03-07T08:00:00')");
  Json origem = loja.emitir(fr({L::linha(loja.arroz, 3, 10)}, {L::pagamento("NU", 3078)}))["documento"];
  EXPECT_EQ(origem["caixa_sessao_id"], sessao);
  Json d = loja.emitir({{"tipo", "NC"},
                        {"doc_origem_id", origem["id"]},
                        {"motivo", "Devolução"},
                        {"linhas", {L::linha(loja.arroz, 1)}}})["documento"];
  // The 1026 leaves the till, so no credit may remain; keeping both would refund the customer
  // twice. The cash movement and the refund row below must show the same amount.
  EXPECT_EQ(d["credito_disponivel"], 0);
  EXPECT_EQ(c.linhas("SELECT sessao_id, tipo, valor, descricao FROM caixa_movimentos"),
            Json::parse(R"([{"descricao":"Devolução NC 2025/1","sessao_id":)" + std::to_string(sessao) +
                        R"(,"tipo":"SAIDA","valor":1026}])"));
  EXPECT_EQ(c.inteiro("SELECT valor FROM credito_devolucoes WHERE credito_id = ?", {d["id"].get<int64_t>()}), 1026);
}

TEST_F(EmissaoDocumentos, ValoresDasLinhas) {
  auto c = loja.pool().obter();
  // Gives rice a price with VAT included, 1140, next to its net price of 1000. Which of them a
  // sale starts from depends on the setting that the loop changes.
  c.executar("UPDATE artigos SET pvp1 = 1140 WHERE id = ?", {loja.arroz});
  int64_t isento =
      c.inserir("INSERT INTO artigos (referencia, descricao, taxa_iva_id, preco1) VALUES ('LV', 'Livro', 2, 500)");
  c.executar("INSERT INTO stock (artigo_id, armazem_id, quantidade) VALUES (?, 1, 10)", {isento});
  // Rounding is to the cent on each line. Two discounts of 10% compound: 1000, 900, 810, hence 19%
  // and not 20%, with VAT 113.4 kept as 113. A global 100 is shared by value over 1000 and 2000 as
  // 33 and 67, so the shares still add up to 100; the first line's rate is then 33 / 1000 = 3.3%.
  struct Caso {
    bool com_iva;
    Json linhas;
    Json extra;
    std::vector<std::array<int64_t, 4>> esperado;  // valor_desconto, valor_liquido, valor_iva, total per line
    double desconto_pct;                           // of the first line
  } casos[] = {
      {false, {L::linha(loja.arroz, 3, 10)}, {}, {{300, 2700, 378, 3078}}, 10},
      {true, {L::linha(loja.arroz, 1)}, {}, {{0, 1000, 140, 1140}}, 0},
      {false, {L::linha(loja.arroz, 1, 10)}, {{"desconto_global_pct", 10}}, {{190, 810, 113, 923}}, 19},
      {false,
       {L::linha(loja.arroz, 1), L::linha(loja.feijao, 1)},
       {{"desconto_global_valor", 100}},
       {{33, 967, 135, 1102}, {67, 1933, 271, 2204}},
       3.3},
      {false, {L::linha(isento, 2)}, {}, {{0, 1000, 0, 1000}}, 0},
  };
  for (const auto& k : casos) {
    // All cases share one shop and its database, so the setting is written again for each; the
    // upsert covers both the first insert and the later changes.
    c.executar(
        "INSERT INTO config (chave, valor) VALUES ('vendas.precos_com_iva', ?) "
        "ON CONFLICT(chave) DO UPDATE SET valor = excluded.valor",
        {k.com_iva ? "1" : "0"});
    // One large cash payment covers every case, so the table needs no payment column; the excess
    // comes back as change and does not affect the line values.
    Json p = fr(k.linhas, {L::pagamento("NU", 100000)});
    if (k.extra.is_object()) p.update(k.extra);
    Json r = loja.emitir(p);
    ASSERT_EQ(r["linhas"].size(), k.esperado.size()) << p.dump();
    int64_t total = 0;
    for (size_t i = 0; i < k.esperado.size(); ++i) {
      const Json& l = r["linhas"][i];
      std::array<int64_t, 4> obtido = {l["valor_desconto"], l["valor_liquido"], l["valor_iva"], l["total"]};
      EXPECT_EQ(obtido, k.esperado[i]) << p.dump();
      total += obtido[3];
    }
    // The document's total is the sum of the rounded lines. Working VAT out again on the
    // document's net could differ by a cent.
    EXPECT_EQ(r["documento"]["total"], total);
    // The effective rate is derived from divisions on doubles, so it is compared within a
    // tolerance, unlike the integer amounts.
    EXPECT_NEAR(r["linhas"][0]["desconto_pct"].get<double>(), k.desconto_pct, 1e-9) << p.dump();
  }
  Json livro = c.linhas("SELECT motivo_isencao, pvp_unitario FROM documento_linhas WHERE artigo_id = ?", {isento});
  EXPECT_EQ(livro[0]["motivo_isencao"], "M00");
  // Just one of the cases sells at prices with VAT included, so exactly one row keeps that price,
  // next to the net 1000 taken out of it: 1140 / 1.14.
  Json com_iva = c.linhas("SELECT preco_unitario, pvp_unitario FROM documento_linhas WHERE pvp_unitario IS NOT NULL");
  EXPECT_EQ(com_iva, Json::parse(R"([{"preco_unitario":1000,"pvp_unitario":1140}])"));
}

TEST_F(EmissaoDocumentos, RecusasDoPedido) {
  const Json uma = {L::linha(loja.arroz, 1)};
  // Each request breaks one rule, and its sentence names the offending value where there is one.
  // The currency is sent in lower case and comes back as USD, so it is normalised before it is
  // looked up.
  struct {
    Json pedido;
    std::string frase;
  } casos[] = {
      {{{"tipo", "XX"}, {"linhas", uma}}, "Tipo de documento inválido: XX"},
      {{{"tipo", "FR"}}, "O documento não tem linhas."},
      {{{"tipo", "FR"}, {"linhas", uma}, {"vendedor_id", 99}}, "Vendedor inválido."},
      {{{"tipo", "FR"}, {"linhas", {L::linha(loja.arroz, 0)}}}, "As quantidades têm de ser positivas."},
      {{{"tipo", "FR"}, {"linhas", {{{"quantidade", 1}}}}}, "Linha sem artigo."},
      {{{"tipo", "FR"}, {"linhas", {L::linha(999, 1)}}}, "Artigo 999 não encontrado."},
      {{{"tipo", "FR"}, {"linhas", uma}, {"data_vencimento", "2025-03-06"}},
       "A data de vencimento não pode ser anterior à data do documento."},
      {{{"tipo", "FR"}, {"linhas", uma}, {"deducao_tipo", "xyz"}}, "Tipo de dedução do IVA inválido."},
      {{{"tipo", "FR"}, {"linhas", uma}, {"moeda", "usd"}}, "Indique o câmbio de USD (Kz por unidade)."},
      {{{"tipo", "FR"}, {"linhas", uma}, {"cupao", "nada"}}, "O cupão nada não existe."},
      {{{"tipo", "FR"}, {"linhas", uma}, {"entidade_id", 77}}, "Entidade não encontrada."},
      {{{"tipo", "FC"}, {"linhas", uma}}, "Seleccione o fornecedor."},
      {{{"tipo", "TS"}, {"linhas", uma}}, "Seleccione um armazém de destino diferente do de origem."},
      {{{"tipo", "RA"}, {"valor", 100}}, "Identifique o cliente do adiantamento (não Consumidor Final)."},
      {{{"tipo", "RC"}, {"entidade_id", loja.cliente}}, "Seleccione os documentos a liquidar."},
      {{{"tipo", "FR"}, {"linhas", uma}, {"custos", {{{"tipo", "FRETE"}, {"valor", 10}}}}},
       "Os custos adicionais só se aplicam a documentos de compra."},
      {{{"tipo", "FR"}, {"linhas", uma}, {"desconto_global_valor", 5000}},
       "O desconto global não pode ser superior ao total."},
  };
  for (const auto& c : casos) EXPECT_EQ(loja.recusa(c.pedido), c.frase) << c.pedido.dump();
  EXPECT_EQ(contar("documentos"), 0);
  // Series are created when first used, so a zero here shows that the refused requests did not
  // leave even an empty series behind.
  EXPECT_EQ(contar("series"), 0);
}

// A reference that does not exist is named with its value, in Portuguese.
TEST_F(EmissaoDocumentos, ModoDePagamentoETipoDeCustoDesconhecidos) {
  int64_t fornecedor =
      loja.pool().obter().inserir("INSERT INTO entidades (tipo, nome, nif) VALUES ('F', 'Grossista', '5000000009')");
  const Json compra = {{"tipo", "FC"},
                       {"entidade_id", fornecedor},
                       {"doc_externo", "AB12"},
                       {"linhas", {{{"artigo_id", loja.arroz}, {"quantidade", 1}, {"preco_unitario", 900}}}}};
  Json com_custos = compra;
  // The first cost type is valid and the second is not. The sentence must name the second, and the
  // count of cost rows at the end shows that the valid one was not kept either.
  com_custos["custos"] = {{{"tipo", "FRETE"}, {"valor", 10}}, {{"tipo", "PORTAGEM"}, {"valor", 5}}};
  // The lower-case mode is refused although its upper-case form is accepted in the same request:
  // payment modes are matched exactly. The amounts add up to the total, so an insufficient payment
  // cannot be the cause.
  struct {
    Json pedido;
    std::string frase;
  } casos[] = {
      {fr({L::linha(loja.arroz, 1)}, {L::pagamento("ZZ", 1140)}), "O modo de pagamento «ZZ» não existe."},
      {fr({L::linha(loja.arroz, 1)}, {L::pagamento("NU", 1000), L::pagamento("nu", 140)}),
       "O modo de pagamento «nu» não existe."},
      {com_custos, "O tipo de custo adicional «PORTAGEM» não existe."},
  };
  for (const auto& c : casos) EXPECT_EQ(loja.recusa(c.pedido), c.frase) << c.pedido.dump();
  EXPECT_EQ(contar("documentos"), 0);
  EXPECT_EQ(contar("documento_custos"), 0);
}

TEST_F(EmissaoDocumentos, FalhaNaTransaccaoNaoDeixaRasto) {
  auto c = loja.pool().obter();
  // A new article with no stock entered. It goes second in the sale, so the rice line is handled
  // before the failure and there is work to undo.
  int64_t batata =
      c.inserir("INSERT INTO artigos (referencia, descricao, taxa_iva_id, preco1) VALUES ('BT', 'Batata', 1, 500)");
  Json p = fr({L::linha(loja.arroz, 1), L::linha(batata, 1)}, {L::pagamento("NU", 5000)});
  // The sentence already contains FR 2025/1, which shows that the failure comes after the number
  // was assigned; the counts below then check a real rollback and not an early refusal.
  EXPECT_EQ(loja.recusa(p), "Stock insuficiente para \"FR 2025/1 — Batata\": existência 0, pedido 1.");
  EXPECT_EQ(contar("documentos"), 0);
  EXPECT_EQ(contar("documento_pagamentos"), 0);
  EXPECT_EQ(contar("movimentos_stock"), 0);
  EXPECT_EQ(contar("series"), 0);  // not even the automatic series
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'EMITIR'"), 0);
  EXPECT_DOUBLE_EQ(loja.stock(loja.arroz), 100);

  c.executar("UPDATE artigos SET permite_negativo = 1 WHERE id = ?", {batata});
  // With negative stock allowed, the same request goes through and gets the number that the failed
  // attempt had shown, so the series has no gap.
  EXPECT_EQ(loja.emitir(p)["documento"]["numero_doc"], "FR 2025/1");
  EXPECT_DOUBLE_EQ(loja.stock(batata), -1);
}

TEST_F(EmissaoDocumentos, CadeiaDeCadaSerieVerificaDoPrimeiroAoUltimo) {
  const Json cliente = {{"entidade_id", loja.cliente}};
  // Documents of different types are mixed on purpose. The last sale comes after an invoice, a
  // credit note, a receipt and a stock entry, yet must link to the third sale: the chain belongs
  // to the series, not to the order of issue.
  Json pp = loja.emitir({{"tipo", "PP"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.feijao, 1)}}});
  for (int i = 0; i < 3; ++i) loja.emitir(fr({L::linha(loja.arroz, 1 + i)}, {L::pagamento("NU", 10000)}));
  Json ft = loja.emitir({{"tipo", "FT"},
                         {"entidade_id", loja.cliente},
                         {"linhas", {L::linha(loja.arroz, 2)}},
                         {"doc_origem_id", pp["documento"]["id"]}});
  loja.emitir({{"tipo", "NC"},
               {"entidade_id", loja.cliente},
               {"doc_origem_id", ft["documento"]["id"]},
               {"motivo", "Troca"},
               {"linhas", {L::linha(loja.arroz, 1)}}});
  loja.emitir({{"tipo", "RC"},
               {"entidade_id", loja.cliente},
               {"liquidar", {{{"documento_id", ft["documento"]["id"]}, {"valor", 1000}}}},
               {"pagamentos", {L::pagamento("NU", 1000)}}});
  loja.emitir({{"tipo", "ES"}, {"linhas", {L::linha(loja.feijao, 5)}}});
  loja.emitir(fr({L::linha(loja.feijao, 1)}, {L::pagamento("NU", 10000)}, cliente));

  auto c = loja.pool().obter();
  // The invoice named this document as its origin, and that alone moves the origin to state F.
  EXPECT_EQ(c.texto("SELECT estado FROM documentos WHERE id = ?", {pp["documento"]["id"].get<int64_t>()}), "F");
  EXPECT_EQ(c.texto("SELECT hash FROM documentos WHERE tipo_codigo = 'ES'"), "");
  EXPECT_EQ(c.texto("SELECT ultimo_hash FROM series WHERE tipo_codigo = 'ES'"), "");
  auto chave = agt::carregar_chave_assinatura(loja.estado());
  // The join keeps only the types marked as signed; the stock entry is issued above but has no
  // chain to verify.
  Json series = c.linhas(
      "SELECT tipo_codigo, serie, ultimo_numero, ultimo_hash FROM series s "
      "JOIN tipos_documento t ON t.codigo = s.tipo_codigo WHERE t.assinado = 1");
  ASSERT_EQ(series.size(), 5u);  // PP, FR, FT, NC, RC
  for (const Json& s : series) {
    Json docs = c.linhas(
        "SELECT numero, numero_doc, data_emissao, data_hora, total, hash, hash_controlo FROM documentos "
        "WHERE tipo_codigo = ? AND serie = ? ORDER BY numero",
        {s["tipo_codigo"].get<std::string>(), s["serie"].get<std::string>()});
    // Starts empty for every series, as the first document signs over no previous hash. It must be
    // declared inside the loop, or one series would continue from another's last hash.
    std::string anterior;
    int64_t numero = 0;
    for (const Json& d : docs) {
      // Numbers must run 1, 2, 3 with no gap; the counter then also serves to check the last
      // number kept in the series row.
      EXPECT_EQ(d["numero"], ++numero);
      std::string texto = agt::texto_assinado(d["data_emissao"].get<std::string>(), d["data_hora"].get<std::string>(),
                                              d["numero_doc"].get<std::string>(), d["total"], anterior);
      EXPECT_TRUE(agt::verificar_rsa_sha1(chave, texto, d["hash"].get<std::string>())) << d["numero_doc"];
      EXPECT_EQ(d["hash_controlo"], agt::caracteres_controlo(d["hash"].get<std::string>()));
      anterior = d["hash"];
    }
    EXPECT_EQ(s["ultimo_numero"], numero);
    // The stored hash must be that of the last document, or the next issue would sign over the
    // wrong link and break the chain from there on.
    EXPECT_EQ(s["ultimo_hash"], anterior);
  }
}

TEST_F(EmissaoDocumentos, AdiantamentoEPontosPagamVendas) {
  auto c = loja.pool().obter();
  // Sets one point for each 100 cents spent, each point worth 10 cents when redeemed, and a
  // minimum redemption of 1 point.
  c.executar(
      "INSERT INTO config (chave, valor) VALUES ('fidelizacao', "
      "'{\"ativa\":true,\"compra_por_ponto\":100,\"valor_ponto\":10,\"minimo_resgate\":1}')");
  const Json cliente = {{"entidade_id", loja.cliente}};
  Json ra = loja.emitir({{"tipo", "RA"},
                         {"entidade_id", loja.cliente},
                         {"valor", 2000},
                         {"pagamentos", {L::pagamento("NU", 2000)}}})["documento"];
  EXPECT_EQ(ra["credito_disponivel"], 2000);

  Json a = loja.emitir(fr({L::linha(loja.arroz, 1)}, {L::pagamento("CS", 1140)}, cliente));
  // 1140 / 100 = 11.4, kept as 11 whole points. Paying with the advance still earns points, and
  // the advance drops to 2000 - 1140 = 860.
  EXPECT_EQ(a["fidelizacao"], Json({{"ganhos", 11}, {"gastos", 0}, {"saldo", 11}}));
  EXPECT_EQ(c.inteiro("SELECT credito_disponivel FROM documentos WHERE id = ?", {ra["id"].get<int64_t>()}), 860);
  EXPECT_EQ(
      c.inteiro("SELECT valor FROM credito_utilizacoes WHERE documento_id = ?", {a["documento"]["id"].get<int64_t>()}),
      1140);

  Json b = loja.emitir(fr({L::linha(loja.arroz, 1)}, {L::pagamento("DE", 100), L::pagamento("NU", 1040)}, cliente));
  // 100 paid in points costs 10 of them. Points are earned on the other 1040 alone, so 10 and not
  // 11, and the balance is 11 - 10 + 10 = 11.
  EXPECT_EQ(b["fidelizacao"], Json({{"ganhos", 10}, {"gastos", 10}, {"saldo", 11}}));
  // 200 needs 20 points and the balance is 11. The rest of the payment is right, so the points are
  // the reason for the refusal.
  EXPECT_EQ(loja.recusa(fr({L::linha(loja.arroz, 1)}, {L::pagamento("DE", 200), L::pagamento("NU", 940)}, cliente)),
            "Pontos insuficientes: este pagamento precisa de 20 pontos e o cliente tem 11.");
}

TEST_F(EmissaoDocumentos, EmissoesEmParaleloNaoRepetemNumeros) {
  std::vector<std::thread> caixas;
  for (int t = 0; t < 3; ++t)
    caixas.emplace_back([&] {
      // Three tills issue five sales each against the same series. No call is retried here, so a
      // lock conflict that reached the caller would show up as a missing document.
      for (int i = 0; i < 5; ++i) loja.emitir(fr({L::linha(loja.arroz, 1)}, {L::pagamento("NU", 1140)}));
    });
  for (auto& c : caixas) c.join();
  auto c = loja.pool().obter();
  // 15 distinct numbers with a maximum of 15 mean exactly 1 to 15, with no repeats or gaps;
  // neither query alone would prove it.
  EXPECT_EQ(c.inteiro("SELECT COUNT(DISTINCT numero) FROM documentos WHERE tipo_codigo = 'FR'"), 15);
  EXPECT_EQ(c.inteiro("SELECT MAX(numero) FROM documentos WHERE tipo_codigo = 'FR'"), 15);
  EXPECT_DOUBLE_EQ(loja.stock(loja.arroz), 85);
  auto chave = agt::carregar_chave_assinatura(loja.estado());
  std::string anterior;
  // Walks the sales in number order. If two tills had read the same last hash before signing,
  // their numbers could still differ, but one signature would fail here.
  for (const Json& d :
       c.linhas("SELECT numero_doc, data_emissao, data_hora, total, hash FROM documentos ORDER BY numero")) {
    EXPECT_TRUE(agt::verificar_rsa_sha1(
        chave,
        agt::texto_assinado(d["data_emissao"].get<std::string>(), d["data_hora"].get<std::string>(),
                            d["numero_doc"].get<std::string>(), d["total"], anterior),
        d["hash"].get<std::string>()));
    anterior = d["hash"];
  }
}

// The till's key for a sale: sent again after a lost answer it gives back the
// document already issued, even from calls that race; a refused issue keeps
// no key, so the corrected sale issues under it.
TEST_F(EmissaoDocumentos, ChaveDaVendaEmiteUmaSoVez) {
  const Json venda = fr({L::linha(loja.arroz, 1)}, {L::pagamento("NU", 1140)}, {{"idempotencia", "venda-a"}});
  const Json primeiro = loja.emitir(venda)["documento"];
  // Compares the whole document, not just its number, so the repeated call must give back the
  // stored one unchanged.
  EXPECT_EQ(loja.emitir(venda)["documento"], primeiro);
  std::vector<std::thread> caixas;
  // Four calls race on a key that is already used. The shared request and first answer are const,
  // so reading them from several threads changes nothing.
  for (int t = 0; t < 4; ++t) caixas.emplace_back([&] { EXPECT_EQ(loja.emitir(venda)["documento"]["id"], primeiro["id"]); });
  for (auto& c : caixas) c.join();
  EXPECT_EQ(contar("documentos"), 1);
  EXPECT_DOUBLE_EQ(loja.stock(loja.arroz), 99);

  Json curta = fr({L::linha(loja.arroz, 1)}, {L::pagamento("NU", 100)}, {{"idempotencia", "venda-b"}});
  EXPECT_EQ(loja.recusa(curta), "Valor pago insuficiente. Falta 10.40.");
  // Corrects the payment and sends the same key again: 1140 - 100 = 1040 was missing. The number
  // that follows is 2, so the refusal used up neither the key nor a number.
  curta["pagamentos"] = Json::array({L::pagamento("NU", 1140)});
  EXPECT_EQ(loja.emitir(curta)["documento"]["numero_doc"], "FR 2025/2");

  Json sem_chave = venda;
  sem_chave["idempotencia"] = "  ";  // blank counts as none
  loja.emitir(sem_chave);
  loja.emitir(sem_chave);
  // One document under the first key, one under the second, and two from the blank key, which
  // gives no protection against repetition: 1 + 1 + 2 = 4.
  EXPECT_EQ(contar("documentos"), 4);
  // 101 characters is one past the limit, and the sentence is about the key although the sale
  // itself is valid.
  EXPECT_EQ(loja.recusa(fr({L::linha(loja.arroz, 1)}, {L::pagamento("NU", 1140)}, {{"idempotencia", std::string(101, 'k')}})),
            "A chave da venda tem no máximo 100 caracteres.");
  // Just the two accepted keys are stored; the blank and the overlong ones left no row.
  EXPECT_EQ(contar("api_idempotencia"), 2);
}

// A till that restores a sale already issued sends its key again with more
// lines: refused, naming the document, with nothing issued or moved; the
// same request (a supervisor's PIN is no content) still answers that
// document, and the till finds it by the key.
TEST_F(EmissaoDocumentos, ChaveUsadaComOutroPedidoERecusada) {
  const Json tres = fr({L::linha(loja.arroz, 3)}, {L::pagamento("NU", 3420)}, {{"idempotencia", "venda-c"}});
  const Json primeiro = loja.emitir(tres)["documento"];
  // A sale that is valid in itself, 5 x 1140 = 5700, so the refusal can only come from the key
  // having been used for a different request.
  const Json cinco = fr({L::linha(loja.arroz, 5)}, {L::pagamento("NU", 5700)}, {{"idempotencia", "venda-c"}});
  EXPECT_EQ(loja.recusa(cinco), "Esta chave já emitiu o documento " + primeiro["numero_doc"].get<std::string>() +
                                    " para um pedido diferente: um pedido repetido com a mesma chave tem de ser "
                                    "igual ao primeiro.");
  EXPECT_EQ(contar("documentos"), 1);
  EXPECT_DOUBLE_EQ(loja.stock(loja.arroz), 97);

  Json igual = tres;
  igual["autorizacao_pin"] = "0000";
  // Spaces around the key are trimmed before the lookup; otherwise this would count as a new key
  // and issue a second document.
  igual["idempotencia"] = " venda-c ";
  EXPECT_EQ(loja.emitir(igual)["documento"]["id"], primeiro["id"]);

  EXPECT_EQ(loja.chamar("documentos.porChave", {{"chave", "venda-c"}}),
            Json({{"id", primeiro["id"]}, {"numero_doc", primeiro["numero_doc"]}, {"total", 3420}}));
  // An unknown key and a blank one both answer null instead of an error, so a caller can ask
  // without knowing whether the sale was issued.
  EXPECT_TRUE(loja.chamar("documentos.porChave", {{"chave", "venda-d"}}).is_null());
  EXPECT_TRUE(loja.chamar("documentos.porChave", {{"chave", " "}}).is_null());
}

// The answer is built on the connection that wrote the document: it must be
// what documentos.obter gives for it, for a sale paid on the spot, an invoice
// on credit, a receipt settling it with a withholding, and a credit note.
TEST_F(EmissaoDocumentos, RespostaIgualAoDocumentoLido) {
  // Without this row the company part of the answer would have nothing to compare. The banks are
  // stored as JSON text, and the answer must hold them as a parsed list.
  loja.pool().obter().executar(
      "INSERT INTO empresa (id, nome, nif, bancos) VALUES (1, 'Loja', '5000000000', '[{\"banco\":\"BAI\"}]')");
  // Issues the request, reads the same document back through the public method and compares the
  // two in full, so a field added to one path and forgotten in the other fails for whichever
  // document type shows it.
  auto emitir = [&](const Json& pedido) {
    const Json r = loja.emitir(pedido);
    EXPECT_TRUE(r["empresa"].is_object());
    EXPECT_EQ(r, loja.chamar("documentos.obter", {{"id", r["documento"]["id"]}})) << r["documento"]["numero_doc"];
    return r;
  };
  const Json fr1 = emitir(fr({L::linha(loja.arroz, 3, 10)}, {L::pagamento("NU", 3078)}, {{"observacoes", "x"}}));
  EXPECT_EQ(fr1["empresa"]["bancos"], Json::parse(R"([{"banco":"BAI"}])"));
  const int64_t ft_id =
      emitir({{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.arroz, 10)}}})["documento"]["id"];
  // The invoice is 10 x 1140 = 11400. Withholding 6.5% of the net 10000 is 650, so 10750 is paid
  // in cash and the whole debt is settled.
  emitir({{"tipo", "RC"},
          {"entidade_id", loja.cliente},
          {"liquidar", {{{"documento_id", ft_id}, {"valor", 11400}}}},
          {"retencoes", {{{"codigo", "II"}}}},
          {"pagamentos", {L::pagamento("NU", 10750)}}});
  emitir({{"tipo", "NC"},
          {"doc_origem_id", fr1["documento"]["id"]},
          {"motivo", "Devolução"},
          {"linhas", {L::linha(loja.arroz, 1, 10)}}});
}

// The key is parsed once and kept, but a key imported meanwhile signs the
// very next document, continuing the series' chain.
TEST_F(EmissaoDocumentos, ChaveImportadaAssinaODocumentoSeguinte) {
  // This first sale makes the shop load and use its initial key, so there is already a key in use
  // when the new one is imported.
  const Json primeiro = loja.emitir(fr({L::linha(loja.arroz, 1)}, {L::pagamento("NU", 1140)}));
  const agt::ChaveRsa nova = agt::gerar_chave_rsa(1024);
  loja.chamar("agt.importarChave", {{"pem", agt::pem_privada(nova)}});
  const Json d = loja.emitir(fr({L::linha(loja.arroz, 1)}, {L::pagamento("NU", 1140)}))["documento"];
  // The previous hash comes from the document signed with the old key. Verifying with the new key
  // over this text proves both that the new key signed and that the link was kept.
  const std::string texto = agt::texto_assinado(d["data_emissao"].get<std::string>(), d["data_hora"].get<std::string>(),
                                                d["numero_doc"].get<std::string>(), d["total"].get<int64_t>(),
                                                primeiro["documento"]["hash"].get<std::string>());
  EXPECT_TRUE(agt::verificar_rsa_sha1(nova, texto, d["hash"].get<std::string>()));
}

}  // namespace
}  // namespace mercalo
