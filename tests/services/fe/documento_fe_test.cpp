// The electronic-invoice object of a document: numbers, lines, taxes,
// credit notes, receipts, currency, withholdings and the signed payload.
#include <gtest/gtest.h>

#include "apoio/chaves_fe_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "apoio/erro_de_teste.h"
#include "apoio/fe_de_teste.h"
#include "core/base64.h"
#include "services/fe/documento_fe.h"

namespace mercalo::servicos {
namespace {

using teste::inserir_documento_fe;
using teste::inserir_linha_fe;

// Amounts are kept as whole cêntimos and written as decimals without trailing zeros: 1250 becomes
// 12.5, 1205 keeps its inner zero as 12.05, and -5 needs both the sign and the padding, -0.05. The
// text form and the dump of the JSON number have to agree for every row.
TEST(NumerosFe, CentimosEReais) {
  const std::pair<int64_t, std::string> centimos[] = {
      {0, "0"}, {1000, "10"}, {-1000, "-10"}, {1250, "12.5"}, {1205, "12.05"}, {-5, "-0.05"}, {1140, "11.4"}};
  for (const auto& [v, t] : centimos) {
    EXPECT_EQ(decimal_centimos(v), t) << v;
    EXPECT_EQ(numero_centimos(v).dump(), t) << v;
  }
  // A floating 10 would be dumped by the JSON library as 10.0, so a whole amount has to be held as
  // an integer.
  EXPECT_TRUE(numero_centimos(1000).is_number_integer());
  // Reals are rounded to six decimals, so 7/3 is written 2.333333. NaN and infinity have no
  // spelling in JSON and become 0.
  const std::pair<double, std::string> reais[] = {
      {1.0, "1"}, {0.5, "0.5"}, {14.0, "14"}, {7.0 / 3, "2.333333"}, {830.5, "830.5"}, {NAN, "0"}, {INFINITY, "0"}};
  for (const auto& [v, t] : reais) EXPECT_EQ(numero_real(v).dump(), t) << v;
}

// Each test gets its own shop, configuration and loaded keys. Tests insert rows through c(),
// convert them with doc(), and read back the signed text with assinado().
struct DocumentoFeTeste : ::testing::Test {
  teste::LojaDeTeste loja;
  agt::ConfigFe config;
  agt::ChavesFe chaves;
  // The two key texts have to be in the configuration before carregar_chaves_fe reads it.
  DocumentoFeTeste() {
    config.nif = "5000000001";
    config.chave_software = teste::kChaveFeSoftware;
    config.chave_contribuinte = teste::kChaveFeContribuinte;
    chaves = agt::carregar_chaves_fe(config);
  }
  db::Ligacao c() { return loja.pool().obter(); }
  // A value in corrige is the number of the rejected document this one replaces; without it the
  // document is converted as an ordinary one.
  Json doc(int64_t id, std::optional<std::string> corrige = std::nullopt) {
    return documento_fe(loja.pool(), config, chaves, id, corrige).documento;
  }
  // A compact JWS is header.payload.signature, so the payload lies between the first and the last
  // dot: in "h.pay.s" the dots are at 1 and 5, and substr(2, 3) gives "pay". A payload that can't
  // be decoded comes back as "?", which makes the comparison fail visibly. The signature itself is
  // not verified here.
  static std::string assinado(const Json& d) {
    const std::string jws = d["jwsDocumentSignature"];
    const size_t a = jws.find('.'), b = jws.rfind('.');
    return base64url_decodificar(jws.substr(a + 1, b - a - 1)).value_or("?");
  }
};

TEST_F(DocumentoFeTeste, FacturaReciboDeUmaLinha) {
  auto l = c();
  int64_t id = inserir_documento_fe(l, {{"tipo_codigo", "FR"}, {"numero_doc", "FR A/1"}, {"total_liquido", 2000},
                                        {"total_iva", 280}, {"total", 2280}});
  inserir_linha_fe(l, id, {{"quantidade", 2.0}, {"valor_liquido", 2000}, {"valor_iva", 280}, {"total", 2280}});
  Json d = doc(id);
  // Comparing the whole array also catches a key too many or too few. The unit price comes from
  // the line's net value over its quantity: 2000 cêntimos over 2 units is 10.
  EXPECT_EQ(d["lines"], Json::parse(R"([{"creditAmount":20,"lineNumber":1,"operationType":"TB","productCode":"A1",
      "productDescription":"Arroz","quantity":2,"settlementAmount":0,"taxes":[{"taxCode":"NOR","taxContribution":2.8,
      "taxCountryRegion":"AO","taxPercentage":14,"taxType":"IVA"}],"unitOfMeasure":"UN","unitPrice":10,
      "unitPriceBase":10}])"));
  EXPECT_EQ(d["documentTotals"], Json::parse(R"({"grossTotal":22.8,"netTotal":20,"taxPayable":2.8})"));
  EXPECT_EQ(d["documentStatus"], "N");
  EXPECT_EQ(d["systemEntryDate"], "2025-03-07T10:15:00");
  EXPECT_EQ(d["companyName"], "Cliente Bom");
  EXPECT_EQ(d["customerTaxID"], "500100200");
  EXPECT_EQ(d["customerCountry"], "AO");
  // Parts that don't apply have to be absent, not present as null.
  EXPECT_FALSE(d.contains("rejectedDocumentNo"));
  EXPECT_FALSE(d.contains("withholdingTaxList"));
  EXPECT_FALSE(d.contains("paymentReceipt"));
  // The signed payload is compared as text because its key order is part of what is signed:
  // taxPayable comes first here, while parsed objects compare equal in whatever order.
  EXPECT_EQ(assinado(d),
            R"({"documentNo":"FR A/1","taxRegistrationNumber":"5000000001","documentType":"FR",)"
            R"("documentDate":"2025-03-07","customerTaxID":"500100200","customerCountry":"AO",)"
            R"("companyName":"Cliente Bom","documentTotals":{"taxPayable":2.8,"netTotal":20,"grossTotal":22.8}})");
  // The object is written with sorted keys, the signed text in its own order.
  EXPECT_NE(json_compacto(d).find(R"("documentTotals":{"grossTotal":22.8,"netTotal":20,"taxPayable":2.8})"),
            std::string::npos);
}

// Each case overrides some fields of one default line, and a JSON pointer picks the single value
// to check in the result.
TEST_F(DocumentoFeTeste, LinhasImpostosEPrecos) {
  struct Caso {
    Json linha;
    const char* chave;
    Json esperado;
  };
  // The letter é takes two bytes in UTF-8, so this shows that the description is cut at 200
  // characters; a cut at 200 bytes would leave only 100 letters.
  const std::string longa = teste::repetir("é", 250);
  // The line's stored rate outweighs its rate id: id 2 gives ISE beside 0 percent but NOR beside
  // 14. An exempt line with no reason given falls back to M00. The unit price is net over
  // quantity, rounded to cêntimos (1000 over 3 is 3.33), except that a zero quantity can't divide
  // and takes preco_unitario, 1234 giving 12.34.
  const Caso casos[] = {
      {{{"taxa_iva_pct", 0.0}, {"taxa_iva_id", 2}, {"valor_iva", 0}}, "/taxes/0",
       {{"taxCode", "ISE"}, {"taxContribution", 0}, {"taxCountryRegion", "AO"}, {"taxExemptionCode", "M00"},
        {"taxPercentage", 0}, {"taxType", "IVA"}}},
      {{{"taxa_iva_pct", 0.0}, {"motivo_isencao", "M11"}}, "/taxes/0/taxExemptionCode", "M11"},
      {{{"taxa_iva_pct", 0.0}, {"motivo_isencao", ""}}, "/taxes/0/taxExemptionCode", ""},
      {{{"taxa_iva_id", 2}, {"taxa_iva_pct", 14.0}}, "/taxes/0/taxCode", "NOR"},
      {{{"taxa_iva_id", 3}, {"taxa_iva_pct", 7.0}}, "/taxes/0/taxCode", "RED"},
      {{{"taxa_iva_id", nullptr}, {"taxa_iva_pct", 14.0}}, "/taxes/0/taxCode", "NOR"},
      {{{"quantidade", 0.0}, {"preco_unitario", 1234}}, "/unitPrice", 12.34},
      {{{"quantidade", 3.0}, {"valor_liquido", 1000}}, "/unitPrice", 3.33},
      {{{"quantidade", 3.0}, {"valor_liquido", 1000}}, "/quantity", 3},
      {{{"unidade", "KG"}}, "/unitOfMeasure", "KG"},
      {{{"unidade", ""}}, "/unitOfMeasure", "UN"},
      {{{"valor_desconto", 150}}, "/settlementAmount", 1.5},
      {{{"descricao", longa}}, "/productDescription", teste::repetir("é", 200)},
  };
  for (const auto& caso : casos) {
    auto l = c();
    // A new document for each case keeps its line at index 0.
    int64_t id = inserir_documento_fe(l);
    inserir_linha_fe(l, id, caso.linha);
    EXPECT_EQ(doc(id)["lines"][0].at(Json::json_pointer(caso.chave)), caso.esperado) << caso.linha.dump();
  }
  auto l = c();
  int64_t servico = l.inserir("INSERT INTO artigos (referencia, descricao, tipo, taxa_iva_id) VALUES ('S1', 'Serviço', 'S', 1)");
  int64_t id = inserir_documento_fe(l);
  inserir_linha_fe(l, id, {{"artigo_id", servico}});
  inserir_linha_fe(l, id, {{"linha", 0}, {"artigo_id", nullptr}});
  Json linhas = doc(id)["lines"];
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(linhas[0]["lineNumber"], 1);
  EXPECT_EQ(linhas[0]["operationType"], "TB");  // stored line 0 comes first
  EXPECT_EQ(linhas[1]["lineNumber"], 2);
  EXPECT_EQ(linhas[1]["operationType"], "SG");
}

TEST_F(DocumentoFeTeste, NotaDeCreditoENotaDeDebito) {
  auto l = c();
  int64_t ft = inserir_documento_fe(l, {{"numero_doc", "FT A/7"}});
  // The reason has 70 characters so that the cut to 60 shows in referenceInfo, which each line of
  // the credit note repeats.
  int64_t nc = inserir_documento_fe(
      l, {{"tipo_codigo", "NC"}, {"numero_doc", "NC A/1"}, {"doc_origem_id", ft}, {"motivo", teste::repetir("m", 70)}});
  inserir_linha_fe(l, nc);
  inserir_linha_fe(l, nc, {{"linha", 2}});
  // The document is kept: a loop over a member of a temporary would read it after it is gone.
  const Json nota = doc(nc);
  for (const Json& linha : nota["lines"]) {
    EXPECT_EQ(linha["debitAmount"], 10);
    EXPECT_FALSE(linha.contains("creditAmount"));
    EXPECT_EQ(linha["referenceInfo"], Json({{"reason", teste::repetir("m", 60)}, {"reference", "FT A/7"}}));
  }
  // A debit note with the same origin keeps its amounts in creditAmount and carries no reference;
  // only the credit note moves them to debitAmount.
  int64_t nd = inserir_documento_fe(l, {{"tipo_codigo", "ND"}, {"numero_doc", "ND A/1"}, {"doc_origem_id", ft}});
  inserir_linha_fe(l, nd);
  Json linha = doc(nd)["lines"][0];
  EXPECT_EQ(linha["creditAmount"], 10);
  EXPECT_FALSE(linha.contains("referenceInfo"));
  EXPECT_FALSE(linha.contains("debitAmount"));
}

TEST_F(DocumentoFeTeste, ReciboComDocumentosLiquidados) {
  auto l = c();
  int64_t a = inserir_documento_fe(l, {{"numero_doc", "FT A/1"}, {"data_emissao", "2025-03-01"}});
  int64_t b = inserir_documento_fe(l, {{"numero_doc", "FT A/2"}});
  int64_t rc = inserir_documento_fe(l, {{"tipo_codigo", "RC"}, {"numero_doc", "RC A/1"}, {"total", 1640}});
  // The two settled amounts, 1140 and 500, add up to the receipt's total of 1640. Each becomes a
  // numbered source document with the number and date of the invoice it pays.
  l.executar("INSERT INTO recibo_documentos (recibo_id, documento_id, valor) VALUES (?, ?, 1140), (?, ?, 500)",
             {rc, a, rc, b});
  Json d = doc(rc);
  EXPECT_FALSE(d.contains("lines"));
  EXPECT_EQ(d["paymentReceipt"], Json::parse(R"({"sourceDocuments":[
      {"creditAmount":11.4,"lineNo":1,"sourceDocumentID":{"OriginatingON":"FT A/1","documentDate":"2025-03-01"}},
      {"creditAmount":5,"lineNo":2,"sourceDocumentID":{"OriginatingON":"FT A/2","documentDate":"2025-03-07"}}]})"));
  // A receipt reports no tax, so its net total equals its gross total.
  EXPECT_EQ(d["documentTotals"], Json::parse(R"({"grossTotal":16.4,"netTotal":16.4,"taxPayable":0})"));
  EXPECT_TRUE(assinado(d).ends_with(R"({"taxPayable":0,"netTotal":16.4,"grossTotal":16.4}})"));
  // With nothing settled the list is still there, but empty.
  int64_t vazio = inserir_documento_fe(l, {{"tipo_codigo", "RC"}, {"numero_doc", "RC A/2"}});
  EXPECT_EQ(doc(vazio)["paymentReceipt"]["sourceDocuments"], Json::array());
}

TEST_F(DocumentoFeTeste, ClientePaisMoedaRetencoesECorreccao) {
  auto l = c();
  // Two-letter countries are accepted in lower case and written as PT; the three-letter PRT is not
  // converted and gives AO.
  int64_t pt = l.inserir("INSERT INTO entidades (tipo, nome, nif, pais) VALUES ('C', 'Luso', '1', 'pt')");
  int64_t prt = l.inserir("INSERT INTO entidades (tipo, nome, nif, pais) VALUES ('C', 'Luso', '1', 'PRT')");
  // Fields holding only spaces count as missing, so the final consumer's number and name take
  // their place, in the signed payload too.
  int64_t blanco = inserir_documento_fe(l, {{"entidade_nif", "   "}, {"entidade_nome", " "}, {"entidade_id", pt}});
  Json d = doc(blanco);
  EXPECT_EQ(d["customerTaxID"], "999999999");
  EXPECT_EQ(d["companyName"], "Consumidor Final");
  EXPECT_EQ(d["customerCountry"], "PT");
  EXPECT_NE(assinado(d).find(R"("customerTaxID":"999999999","customerCountry":"PT","companyName":"Consumidor Final")"),
            std::string::npos);
  EXPECT_EQ(doc(inserir_documento_fe(l, {{"entidade_id", prt}}))["customerCountry"], "AO");

  // The currency block needs a foreign currency and a total in it: this document has no
  // total_moeda, and the AOA one below has a total but is in the home currency.
  int64_t usd = inserir_documento_fe(l, {{"moeda", "USD"}, {"cambio", 830.5}});
  EXPECT_FALSE(doc(usd)["documentTotals"].contains("currency"));
  int64_t usd2 = inserir_documento_fe(l, {{"moeda", "USD"}, {"cambio", 830.5}, {"total_moeda", 5000}});
  EXPECT_EQ(doc(usd2)["documentTotals"]["currency"],
            Json({{"currencyAmount", 50}, {"currencyCode", "USD"}, {"exchangeRate", 830.5}}));
  int64_t aoa = inserir_documento_fe(l, {{"moeda", "AOA"}, {"total_moeda", 5000}});
  EXPECT_FALSE(doc(aoa)["documentTotals"].contains("currency"));

  int64_t ret = inserir_documento_fe(l);
  // Codes match by exact case: IRT stays, while irt falls to OU as RET does. IPU is shortened to
  // IP.
  for (const char* codigo : {"IRT", "irt", "RET", "IPU", "IAC"})
    l.executar(
        "INSERT INTO documento_retencoes (documento_id, codigo, descricao, percentagem, base, valor) "
        "VALUES (?, ?, ?, 6.5, 1000, 65)",
        {ret, codigo, teste::repetir("r", 130)});
  Json lista = doc(ret, "FT A/9")["withholdingTaxList"];
  std::vector<std::string> tipos;
  for (const Json& r : lista) tipos.push_back(r["withholdingTaxType"]);
  EXPECT_EQ(tipos, (std::vector<std::string>{"IRT", "OU", "OU", "IP", "IAC"}));
  EXPECT_EQ(lista[0]["withholdingTaxAmount"], 0.65);
  EXPECT_EQ(lista[0]["withholdingTaxDescription"], teste::repetir("r", 120));
  // Passing the rejected number changes the status from N to C and adds rejectedDocumentNo.
  Json corrigido = doc(ret, "FT A/9");
  EXPECT_EQ(corrigido["documentStatus"], "C");
  EXPECT_EQ(corrigido["rejectedDocumentNo"], "FT A/9");
}

TEST_F(DocumentoFeTeste, DocumentoInexistenteOuValorGuardadoInvalido) {
  EXPECT_EQ(teste::erro_de([&] { doc(424242); }), Erro::nao_encontrado().mensagem());
  auto l = c();
  int64_t id = inserir_documento_fe(l, {{"numero_doc", "FT T/77"}});
  // SQLite can keep text in a numeric column, so a stored value may fail to convert; the error
  // then names the document and the field.
  inserir_linha_fe(l, id, {{"quantidade", "duas"}});
  EXPECT_EQ(teste::erro_de([&] { doc(id); }), "O documento FT T/77 tem um valor inválido em quantidade.");
}

}  // namespace
}  // namespace mercalo::servicos
