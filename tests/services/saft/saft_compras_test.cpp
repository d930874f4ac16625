/*
 * Checks the purchases export from issued documents through to the XML on disk, and the rule that
 * picks a deduction type. The first test stores a company, a supplier and a service, issues two
 * purchases and a credit note through the program, exports one day and reads the file back with
 * XPath. The second calls the type rule directly with a table of cases, so the combinations the
 * export does not reach are covered too.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "apoio/emissao_de_teste.h"
#include "apoio/saft_de_teste.h"
#include "services/saft/compras.h"

namespace mercalo {
namespace {

using teste::textos_xpath;
using teste::valor_xpath;

TEST(SaftCompras, FornecedoresDocumentosEDeducoes) {
  teste::LojaDeEmissao loja;
  auto c = loja.pool().obter();
  c.executar("INSERT INTO empresa (id, nome, nif) VALUES (1, 'Loja Boa', '5000000000')");
  // Deliberately untidy contact data: the country needs trimming and upper-casing, the email has
  // no @ and the phone is only spaces.
  const int64_t fornecedor = c.inserir(
      "INSERT INTO entidades (tipo, nome, nif, pais, email, telefone) "
      "VALUES ('F', 'Grossista', '5000000009', ' pt ', 'sem-arroba', '   ')");
  const int64_t servico = c.inserir(
      "INSERT INTO artigos (referencia, descricao, taxa_iva_id, preco1, tipo, controla_stock) "
      "VALUES ('MAN', 'Manutenção', 1, 5000, 'S', 0)");
  // Each purchase has a goods line and a service line, so one invoice yields two deduction types;
  // `extra` adds or replaces top-level fields.
  auto compra = [&](Json extra) {
    Json p = {{"tipo", "FC"},
              {"entidade_id", fornecedor},
              {"linhas",
               {{{"artigo_id", loja.arroz}, {"quantidade", 2}, {"preco_unitario", 900}},
                {{"artigo_id", servico}, {"quantidade", 1}, {"preco_unitario", 5000}}}}};
    p.update(extra);
    return loja.emitir(p);
  };
  // Only this purchase carries the supplier's hash and date; the other two documents show the
  // fallbacks.
  const Json fc = compra({{"doc_externo", "FT A/7"}, {"doc_externo_hash", "AB12"}, {"doc_externo_data", "2025-03-05"}});
  compra({{"doc_externo", "FT A/8"}});
  loja.emitir({{"tipo", "VNC"},
               {"entidade_id", fornecedor},
               {"doc_origem_id", fc["documento"]["id"]},
               {"doc_externo", "NC A/1"},
               {"motivo", "Devolução"},
               {"linhas", {{{"artigo_id", loja.arroz}, {"quantidade", 1}, {"preco_unitario", 900}}}}});

  // The first invoice's supplier date, 2025-03-05, lies before this range, yet it is exported:
  // that date does not decide the period.
  const Json r = loja.chamar("saft.exportarCompras", {{"de", "2025-03-07"}, {"ate", "2025-03-07"}});
  const std::filesystem::path f = r["ficheiro"].get<std::string>();
  EXPECT_EQ(f.filename(), "SAFT_AO_AQUISICAO_5000000000_2025-03-07_2025-03-07.xml");
  EXPECT_EQ(teste::erros_do_esquema_saft(f), "");
  EXPECT_EQ(r["documentos"], 3);
  EXPECT_EQ(r["fornecedores"], 1);
  EXPECT_EQ(r["sem_assinatura"], 2);  // the second invoice and the credit note
  EXPECT_EQ(valor_xpath(f, "string(/AuditFile/Header/TaxAccountingBasis)"), "A");
  const std::string doc = "/AuditFile/SourceDocuments/PurchaseInvoices/Invoice";
  EXPECT_EQ(textos_xpath(f, doc + "/InvoiceNo"), (std::vector<std::string>{"FT A/7", "FT A/8", "NC A/1"}));
  EXPECT_EQ(textos_xpath(f, doc + "/Hash"), (std::vector<std::string>{"AB12", "0", "0"}));
  EXPECT_EQ(textos_xpath(f, doc + "/PurchaseType"), (std::vector<std::string>{"FT", "FT", "NC"}));
  EXPECT_EQ(textos_xpath(f, doc + "/InvoiceDate"),
            (std::vector<std::string>{"2025-03-05", "2025-03-07", "2025-03-07"}));
  // The credit note was issued with the internal id of its origin; the file must give the
  // supplier's own number and date instead.
  EXPECT_EQ(valor_xpath(f, "string(" + doc + "[PurchaseType='NC']/References/Reference)"), "FT A/7");
  EXPECT_EQ(valor_xpath(f, "string(" + doc + "[PurchaseType='NC']/References/InvoiceDate)"), "2025-03-05");
  EXPECT_EQ(textos_xpath(f, doc + "[1]/DocumentTotals/Deductible/DeductibleTaxType"),
            (std::vector<std::string>{"INV", "SERV"}));
  // Net line values, stored in cents: 2 x 900 = 1800 gives 18.00, and 1 x 5000 gives 50.00.
  EXPECT_EQ(textos_xpath(f, doc + "[1]/DocumentTotals/Deductible/TaxBase"), (std::vector<std::string>{"18.00", "50.00"}));
  EXPECT_EQ(valor_xpath(f, "string(//Supplier/BillingAddress/Country)"), "PT");
  // Unusable contacts are left out, not written as they stand; the union counts both elements.
  EXPECT_EQ(valor_xpath(f, "count(//Supplier/Email | //Supplier/Telephone)"), "0");
}

TEST(SaftCompras, TipoDeDeducao) {
  struct Caso {
    std::optional<std::string> documento, artigo;
    bool estrangeira;
    std::string tipo;
  } casos[] = {
      {std::nullopt, "P", false, "INV"},  {std::nullopt, "P", true, "IMPT"}, {std::nullopt, "S", false, "SERV"},
      {std::nullopt, "S", true, "SCE"},   {std::nullopt, "X", true, "OBC"},  {std::nullopt, std::nullopt, false, "OBC"},
      {std::nullopt, std::nullopt, true, "IMPT"}, {"MFI", "P", true, "MFI"},
  };
  // A type set on the document wins over article and origin (MFI stays MFI); a missing article
  // gives OBC at home but IMPT from abroad, while X stays OBC even from abroad.
  for (const auto& c : casos) EXPECT_EQ(saft::tipo_deducao_saft(c.documento, c.artigo, c.estrangeira), c.tipo);
}

}  // namespace
}  // namespace mercalo
