/*
 * Runs sales exports through the program's calls in a test shop and reads the XML back with schema
 * checks and XPath, so what is compared is the written file and not only the returned counts. The
 * fixture sets up the company row and offers helpers that issue documents, export the fixed day
 * and count files in the export folder. Each test issues its documents first and exports
 * afterwards. One test rebuilds per-document digests from the file and compares them with the
 * audit rows written at issue. The last test drives the XML writer alone, on a string stream.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "agt/assinatura.h"
#include "agt/rsa.h"
#include "apoio/emissao_de_teste.h"
#include "apoio/saft_de_teste.h"
#include "services/saft/escrita.h"
#include "services/saft/resumo.h"

namespace mercalo {
namespace {

using L = teste::LojaDeEmissao;
using teste::textos_xpath;
using teste::valor_xpath;
namespace fs = std::filesystem;

const char* kDiaSaft = "2025-03-07";  // the fixed clock's day

// Each test gets its own fixture, hence its own shop. In the amounts below arroz costs 10.00 and
// feijao 20.00 before tax, and the tax is 14%, so one feijao comes to 22.80, written 2280 in
// cêntimos.
class SaftVendas : public ::testing::Test {
 protected:
  teste::LojaDeEmissao loja;

  // The name holds characters that XML must escape and the address holds a CR LF pair. The first
  // test relies on both to check escaping and line ends in the header.
  void SetUp() override {
    loja.pool().obter().executar(
        "INSERT INTO empresa (id, nome, nif, endereco, localidade, telefone) "
        "VALUES (1, 'Loja & <Filhos>', '5000000000', 'Rua 1\r\nBairro Azul', 'Luanda', '923000000')");
  }
  // Read from the shop's state at every call, so a test that changes pasta_exportacao also changes
  // what this returns from then on.
  fs::path pasta() { return loja.estado().pasta_exportacao; }
  int64_t id_de(const Json& r) { return r["documento"]["id"].get<int64_t>(); }
  // Both ends of the period are the same day, and documents issued on that day are expected in the
  // file, so the bounds are inclusive.
  Json exportar() { return loja.chamar("saft.exportar", {{"de", kDiaSaft}, {"ate", kDiaSaft}}); }
  Json factura(int64_t cliente, Json linhas, std::optional<int64_t> origem = std::nullopt) {
    Json p = {{"tipo", "FT"}, {"entidade_id", cliente}, {"linhas", std::move(linhas)}};
    // The key is added only when there is an origin, so a plain invoice sends no doc_origem_id at
    // all rather than a null.
    if (origem) p["doc_origem_id"] = *origem;
    return loja.emitir(p);
  }
  // Credits one arroz, 10.00 before tax, to the shop's usual customer. The origins passed in these
  // tests are invoices to that customer with at least one arroz line.
  Json nota_credito(int64_t origem) {
    return loja.emitir({{"tipo", "NC"},
                        {"entidade_id", loja.cliente},
                        {"doc_origem_id", origem},
                        {"motivo", "Devolução"},
                        {"linhas", {L::linha(loja.arroz, 1)}}});
  }
  // Looks only at the top level of the folder and skips names with other prefixes. The iterator
  // throws if the folder does not exist.
  size_t ficheiros_na_pasta() {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(pasta())) {
      const std::string nome = e.path().filename().string();
      if (nome.starts_with("SAFT_AO_") || nome.starts_with(".mercalo-provisorio-")) ++n;  // a provisional file counts too
    }
    return n;
  }
};

// The day's figures can be worked by hand: 2 x 10.00 + 20.00 = 40.00 invoiced and 10.00 credited.
TEST_F(SaftVendas, DiaComFacturaENotaDeCredito) {
  const Json ft = factura(loja.cliente, {L::linha(loja.arroz, 2), L::linha(loja.feijao, 1)});  // 4 000 net
  const Json nc = nota_credito(id_de(ft));                                                      // 1 000 net
  const Json r = exportar();

  const fs::path f = pasta() / "SAFT_AO_5000000000_2025-03-07_2025-03-07.xml";
  EXPECT_EQ(r["ficheiro"], f.string());
  // Credit notes count as facturas here: one FT and one NC give 2.
  EXPECT_EQ(r["facturas"], 2);
  EXPECT_EQ(r["documentos_trabalho"], 0);
  EXPECT_EQ(r["guias"], 0);
  EXPECT_EQ(r["recibos"], 0);
  // Stops the test here if the file is missing, because file_size below would throw instead of
  // reporting a failed expectation.
  ASSERT_TRUE(fs::exists(f));
  EXPECT_EQ(r["bytes"], fs::file_size(f));
  EXPECT_EQ(ficheiros_na_pasta(), 1u);  // no provisional file left
  EXPECT_EQ(teste::erros_do_esquema_saft(f), "");

  EXPECT_EQ(valor_xpath(f, "namespace-uri(/*)"), "urn:OECD:StandardAuditFile-Tax:AO_1.01_01");
  // Expected header values, keyed by path below Header. They are compared after XML parsing, so
  // the company name appears unescaped, while the address has lost its CR and kept its LF.
  const std::map<std::string, std::string> cabecalho = {
      {"AuditFileVersion", "1.01_01"}, {"CompanyID", "5000000000"},  {"TaxRegistrationNumber", "5000000000"},
      {"TaxAccountingBasis", "F"},     {"CompanyName", "Loja & <Filhos>"}, {"FiscalYear", "2025"},
      {"StartDate", kDiaSaft},             {"EndDate", kDiaSaft},             {"CurrencyCode", "AOA"},
      {"DateCreated", kDiaSaft},           {"TaxEntity", "Global"},       {"ProductCompanyTaxID", "5000000000"},
      {"SoftwareValidationNumber", "999/AGT/2025"}, {"ProductID", "Mercalo/Mercalo"}, {"Telephone", "923000000"},
      {"CompanyAddress/AddressDetail", "Rua 1\nBairro Azul"}, {"CompanyAddress/City", "Luanda"}};
  for (const auto& [elemento, valor] : cabecalho)
    EXPECT_EQ(valor_xpath(f, "string(/AuditFile/Header/" + elemento + ")"), valor) << elemento;
  // The raw text is needed for these two checks: a parser undoes the escaping and turns CR LF into
  // LF, so XPath could not show either fault.
  const std::string texto = teste::ler_ficheiro(f);
  EXPECT_NE(texto.find("<CompanyName>Loja &amp; &lt;Filhos&gt;</CompanyName>"), std::string::npos);
  EXPECT_EQ(texto.find('\r'), std::string::npos);

  const std::string vendas = "/AuditFile/SourceDocuments/SalesInvoices/";
  EXPECT_EQ(valor_xpath(f, "string(" + vendas + "NumberOfEntries)"), "2");
  // A credit note goes to the debit side as a positive amount. It is not subtracted from
  // TotalCredit, which stays at the invoice's 40.00.
  EXPECT_EQ(valor_xpath(f, "string(" + vendas + "TotalDebit)"), "10.00");
  EXPECT_EQ(valor_xpath(f, "string(" + vendas + "TotalCredit)"), "40.00");
  auto c = loja.pool().obter();
  // The exported Hash must be the one stored at issue, character for character.
  for (const Json* d : {&ft, &nc}) {
    const std::string numero = (*d)["documento"]["numero_doc"];
    EXPECT_EQ(valor_xpath(f, "string(" + vendas + "Invoice[InvoiceNo='" + numero + "']/Hash)"),
              *c.texto("SELECT hash FROM documentos WHERE numero_doc = ?", {numero}))
        << numero;
  }
  const std::string linha_nc = vendas + "Invoice[InvoiceType='NC']/Line";
  EXPECT_EQ(valor_xpath(f, "string(" + linha_nc + "/DebitAmount)"), "10.00");
  // A credit note's line names the invoice it corrects, and the reason is the motivo given when it
  // was issued.
  EXPECT_EQ(valor_xpath(f, "string(" + linha_nc + "/References/Reference)"), ft["documento"]["numero_doc"]);
  EXPECT_EQ(valor_xpath(f, "string(" + linha_nc + "/References/Reason)"), "Devolução");
  // Two documents to the same customer still give a single Customer entry.
  EXPECT_EQ(valor_xpath(f, "count(/AuditFile/MasterFiles/Customer)"), "1");
  // With nothing to report, MovementOfGoods is left out altogether, while Payments stays in the
  // file with a count of 0.
  EXPECT_EQ(valor_xpath(f, "count(/AuditFile/SourceDocuments/MovementOfGoods)"), "0");
  EXPECT_EQ(valor_xpath(f, "string(/AuditFile/SourceDocuments/Payments/NumberOfEntries)"), "0");
}

TEST_F(SaftVendas, RecusasDePeriodoEDePermissao) {
  // Puts a document in the day, so the refusals below cannot be put down to an empty period.
  factura(loja.cliente, {L::linha(loja.arroz, 1)});
  // In order: the end before the start, a day February does not have, a date in another format,
  // and an empty end date.
  struct Caso {
    const char* de;
    const char* ate;
  } invalidos[] = {{"2025-03-08", "2025-03-07"}, {"2025-02-30", "2025-03-07"}, {"07/03/2025", "2025-03-07"},
                   {"2025-03-01", ""}};
  for (const auto& c : invalidos)
    EXPECT_EQ(loja.erro("saft.exportar", {{"de", c.de}, {"ate", c.ate}}), "Período inválido.") << c.de << " " << c.ate;
  // A field that is absent fails while the parameters are read, with a message of its own. The
  // empty date above gets as far as the period check.
  EXPECT_EQ(loja.erro("saft.exportar", {{"de", kDiaSaft}}), "Parâmetros inválidos: missing field `ate`");
  // Signs in with just these two permissions. Neither of them opens any of the three exports, even
  // with a valid period.
  loja.entrar_com({"documentos.ver", "sistema.certificacao"});
  for (const char* metodo : {"saft.exportar", "saft.exportarEstado", "saft.exportarCompras"})
    EXPECT_EQ(loja.erro(metodo, {{"de", kDiaSaft}, {"ate", kDiaSaft}}), "Sem permissão para esta operação.") << metodo;
  // The refused calls must leave nothing behind, neither a finished export nor a provisional one.
  EXPECT_EQ(ficheiros_na_pasta(), 0u);
}

// The file name keeps only the NIF's letters and digits: a NIF holding a
// path cannot place the file outside the export folder.
TEST_F(SaftVendas, NomeDoFicheiroSoComLetrasEDigitosDoNif) {
  // Dots, slashes, the space and the hyphen drop out, which leaves tmpAO5000000 for the name.
  loja.pool().obter().executar("UPDATE empresa SET nif = '../../tmp/AO 50-00.000' WHERE id = 1");
  // No document has been issued in this test, so it also shows that an empty day still produces a
  // file.
  Json r = exportar();
  EXPECT_EQ(r["ficheiro"], (pasta() / "SAFT_AO_tmpAO5000000_2025-03-07_2025-03-07.xml").string());
  EXPECT_EQ(ficheiros_na_pasta(), 1u);

  // The same export again is a new file beside the first, never over it.
  const std::string primeiro = teste::ler_ficheiro(pasta() / "SAFT_AO_tmpAO5000000_2025-03-07_2025-03-07.xml");
  EXPECT_EQ(exportar()["ficheiro"], (pasta() / "SAFT_AO_tmpAO5000000_2025-03-07_2025-03-07 (2).xml").string());
  EXPECT_EQ(teste::ler_ficheiro(pasta() / "SAFT_AO_tmpAO5000000_2025-03-07_2025-03-07.xml"), primeiro);
  EXPECT_EQ(ficheiros_na_pasta(), 2u);

  // A regular file stands where a folder is needed, so creating anything below it fails whatever
  // the user's rights. Its name matches neither prefix that ficheiros_na_pasta counts.
  teste::escrever_ficheiro(pasta() / "ficheiro", "x");
  const fs::path impossivel = pasta() / "ficheiro" / "Mercalo";
  // From here pasta() returns the impossible path, so the expected message is built from the local
  // variable. It must name the full target file and end with the system's own reason.
  loja.estado().pasta_exportacao = impossivel;
  EXPECT_EQ(loja.erro("saft.exportar", {{"de", kDiaSaft}, {"ate", kDiaSaft}}),
            "Não foi possível gravar " + (impossivel / "SAFT_AO_tmpAO5000000_2025-03-07_2025-03-07.xml").string() +
                ": Not a directory");
}

// Two invoices on the same day, one to the usual customer and one to an entity with estado set to
// 1. Only the second may reach the file.
TEST_F(SaftVendas, VarianteDoEstadoSoComEntidadesPublicas) {
  auto c = loja.pool().obter();
  const int64_t ministerio =
      c.inserir("INSERT INTO entidades (tipo, nome, nif, estado) VALUES ('C', 'Ministério', '7000000000', 1)");
  factura(loja.cliente, {L::linha(loja.arroz, 1)});
  factura(ministerio, {L::linha(loja.feijao, 1)});
  Json r = loja.chamar("saft.exportarEstado", {{"de", kDiaSaft}, {"ate", kDiaSaft}});
  const fs::path f = pasta() / "SAFT_AO_ESTADO_5000000000_2025-03-07_2025-03-07.xml";
  EXPECT_EQ(r["ficheiro"], f.string());
  EXPECT_EQ(r["facturas"], 1);
  EXPECT_EQ(teste::erros_do_esquema_saft(f), "");
  // The variant marks itself with E, where the ordinary sales export of the first test carries F.
  EXPECT_EQ(valor_xpath(f, "string(/AuditFile/Header/TaxAccountingBasis)"), "E");
  // MasterFiles is narrowed along with the invoices: the usual customer must not be listed there
  // either. CustomerID is the entity's id written as text.
  EXPECT_EQ(textos_xpath(f, "/AuditFile/MasterFiles/Customer/CustomerID"),
            std::vector<std::string>{std::to_string(ministerio)});
}

TEST_F(SaftVendas, GuiaDeTransporte) {
  // Gives a loading place and time but no unloading place, and a fractional quantity, to see how
  // each of them is printed.
  loja.emitir({{"tipo", "GT"},
               {"entidade_id", loja.cliente},
               {"transporte", {{"carga_local", "Armazém & Cais"}, {"carga_data", "2025-03-07T11:00:00"}}},
               {"linhas", {L::linha(loja.arroz, 2.5)}}});
  const Json r = exportar();
  const fs::path f = r["ficheiro"].get<std::string>();
  EXPECT_EQ(teste::erros_do_esquema_saft(f), "");
  EXPECT_EQ(r["guias"], 1);
  const std::string mov = "/AuditFile/SourceDocuments/MovementOfGoods/";
  EXPECT_EQ(valor_xpath(f, "string(" + mov + "NumberOfMovementLines)"), "1");
  EXPECT_EQ(valor_xpath(f, "string(" + mov + "TotalQuantityIssued)"), "2.5");
  EXPECT_EQ(valor_xpath(f, "string(" + mov + "StockMovement/ShipFrom/Address/AddressDetail)"), "Armazém & Cais");
  // The address is not left empty when the document has no unloading place: a fixed word takes its
  // place.
  EXPECT_EQ(valor_xpath(f, "string(" + mov + "StockMovement/ShipTo/Address/AddressDetail)"), "Desconhecido");
  EXPECT_EQ(valor_xpath(f, "string(" + mov + "StockMovement/MovementStartTime)"), "2025-03-07T11:00:00");
  EXPECT_EQ(valor_xpath(f, "count(" + mov + "StockMovement/Line/TaxPointDate)"), "0");
}

// A file that holds together as a whole, on top of the schema: an invoice
// to a customer with a NIF (with an exempt line), a cancelled invoice, a
// pro-forma then invoiced, a credit note on that invoice and a receipt.
TEST_F(SaftVendas, FicheiroCoerenteNoSeuTodo) {
  auto c = loja.pool().obter();
  // Sold with an exemption reason, so the file gets a zero-rate line for the checks on
  // TaxExemptionCode further down.
  const int64_t isento = c.inserir(
      "INSERT INTO artigos (referencia, descricao, taxa_iva_id, motivo_isencao, preco1, tipo) "
      "VALUES ('LIV', 'Livro escolar', 2, 'M11', 1500, 'P')");
  c.executar("INSERT INTO stock (artigo_id, armazem_id, quantidade) VALUES (?, 1, 100)", {isento});
  // Net 3 x 10.00 + 2 x 15.00 = 60.00. With the 40.00 invoiced from the pro-forma, the valid
  // invoices add up to 100.00.
  const Json ft1 = factura(loja.cliente, {L::linha(loja.arroz, 3), L::linha(isento, 2)});
  const Json anulada = factura(loja.cliente, {L::linha(loja.feijao, 1)});
  loja.chamar("documentos.anular", {{"id", id_de(anulada)}, {"motivo", "Engano no cliente"}});
  const Json pp = loja.emitir({{"tipo", "PP"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.feijao, 2)}}});
  // Passing the pro-forma as origin turns its status to F and gives the invoice its
  // OrderReferences, both checked below.
  const Json ft_pp = factura(loja.cliente, {L::linha(loja.feijao, 2)}, id_de(pp));
  nota_credito(id_de(ft1));
  loja.emitir({{"tipo", "RC"},
               {"entidade_id", loja.cliente},
               {"liquidar", {{{"documento_id", id_de(ft1)}, {"valor", 1000}}}},
               {"pagamentos", {L::pagamento("NU", 1000)}}});
  const Json r = exportar();
  const fs::path f = r["ficheiro"].get<std::string>();
  // Stops at a schema error, since the many paths below assume the file's structure.
  ASSERT_EQ(teste::erros_do_esquema_saft(f), "");
  // The two ordinary invoices, the one made from the pro-forma and the credit note. A cancelled
  // invoice still counts.
  EXPECT_EQ(r["facturas"], 4);
  EXPECT_EQ(r["documentos_trabalho"], 1);
  EXPECT_EQ(r["recibos"], 1);

  const std::string fac = "/AuditFile/SourceDocuments/SalesInvoices/";
  const std::string trab = "/AuditFile/SourceDocuments/WorkingDocuments/";
  const std::string pag = "/AuditFile/SourceDocuments/Payments/";
  // The cancelled invoice, the invoice made from the pro-forma, the credit note.
  const std::string n_anulada = anulada["documento"]["numero_doc"];
  EXPECT_EQ(valor_xpath(f, "string(" + fac + "Invoice[InvoiceNo='" + n_anulada + "']/DocumentStatus/InvoiceStatus)"),
            "A");
  EXPECT_EQ(valor_xpath(f, "string(" + fac + "Invoice[InvoiceNo='" + n_anulada + "']/DocumentStatus/Reason)"),
            "Engano no cliente");
  const std::string de_pp = fac + "Invoice[InvoiceNo='" + ft_pp["documento"]["numero_doc"].get<std::string>() + "']";
  EXPECT_EQ(textos_xpath(f, de_pp + "/Line/OrderReferences/OriginatingON"),
            std::vector<std::string>{pp["documento"]["numero_doc"]});
  EXPECT_EQ(valor_xpath(f, "string(" + de_pp + "/Line/OrderReferences/OrderDate)"), kDiaSaft);
  // Counts the offenders: no credit note line may lack its reference to the invoice.
  EXPECT_EQ(valor_xpath(f, "count(" + fac + "Invoice[InvoiceType='NC']/Line[not(References/Reference)])"), "0");
  // Just one line carries OrderReferences, that of the invoice made from the pro-forma. An invoice
  // without an origin must not print the block.
  EXPECT_EQ(valor_xpath(f, "count(" + fac + "Invoice[InvoiceType!='NC']//OrderReferences)"), "1");
  // The invoiced pro-forma (status F) is listed but left out of the totals.
  EXPECT_EQ(valor_xpath(f, "string(" + trab + "WorkDocument/DocumentStatus/WorkStatus)"), "F");
  EXPECT_EQ(valor_xpath(f, "string(" + trab + "NumberOfEntries)"), "1");
  EXPECT_EQ(valor_xpath(f, "string(" + trab + "TotalCredit)"), "0.00");

  // Every customer, product and tax rate named is in MasterFiles.
  EXPECT_EQ(valor_xpath(f, "count(//SourceDocuments//CustomerID[not(. = /AuditFile/MasterFiles/Customer/CustomerID)])"),
            "0");
  EXPECT_EQ(valor_xpath(f, "count(//SourceDocuments//ProductCode[not(. = /AuditFile/MasterFiles/Product/ProductCode)])"),
            "0");
  // Code and percentage are joined into one key, because a line must match both in the same table
  // entry and not each in a different one.
  std::set<std::string> taxas;
  {
    auto codigos = textos_xpath(f, "//TaxTableEntry/TaxCode");
    auto pcts = textos_xpath(f, "//TaxTableEntry/TaxPercentage");
    ASSERT_EQ(codigos.size(), pcts.size());
    for (size_t i = 0; i < codigos.size(); ++i) taxas.insert(codigos[i] + " " + pcts[i]);
  }
  {
    auto codigos = textos_xpath(f, "//SourceDocuments//Line/Tax/TaxCode");
    auto pcts = textos_xpath(f, "//SourceDocuments//Line/Tax/TaxPercentage");
    ASSERT_EQ(codigos.size(), pcts.size());
    // Without lines the loop below would pass without having checked anything.
    ASSERT_FALSE(codigos.empty());
    for (size_t i = 0; i < codigos.size(); ++i) EXPECT_TRUE(taxas.count(codigos[i] + " " + pcts[i])) << codigos[i];
  }

  // Counts and totals of each section are the sums of its documents.
  EXPECT_EQ(valor_xpath(f, "string(" + fac + "NumberOfEntries)"), valor_xpath(f, "count(" + fac + "Invoice)"));
  EXPECT_EQ(valor_xpath(f, "string(" + trab + "NumberOfEntries)"), valor_xpath(f, "count(" + trab + "WorkDocument)"));
  EXPECT_EQ(valor_xpath(f, "string(" + pag + "NumberOfEntries)"), valor_xpath(f, "count(" + pag + "Payment)"));
  // Pairs a printed total with the path of the amounts it must equal. Documents not in status N
  // are filtered out, so the cancelled 20.00 does not enter TotalCredit. That total is checked
  // twice, against the line amounts and against NetTotal.
  struct Soma {
    std::string total, documentos;
  } somas[] = {
      {fac + "TotalCredit", fac + "Invoice[DocumentStatus/InvoiceStatus='N']/Line/CreditAmount"},
      {fac + "TotalDebit", fac + "Invoice[DocumentStatus/InvoiceStatus='N']/Line/DebitAmount"},
      {fac + "TotalCredit", fac + "Invoice[DocumentStatus/InvoiceStatus='N'][InvoiceType!='NC']/DocumentTotals/NetTotal"},
      {trab + "TotalCredit", trab + "WorkDocument[DocumentStatus/WorkStatus='N']/DocumentTotals/NetTotal"},
      {pag + "TotalCredit", pag + "Payment[DocumentStatus/PaymentStatus='N']/Line/CreditAmount"},
  };
  // Both sides are turned into cêntimos because their texts differ: the file prints 100.00, while
  // an XPath sum gives 100.
  for (const auto& s : somas)
    EXPECT_EQ(teste::centimos_de(valor_xpath(f, "string(" + s.total + ")")),
              teste::centimos_de(valor_xpath(f, "sum(" + s.documentos + ")")))
        << s.documentos;
  EXPECT_EQ(valor_xpath(f, "string(" + fac + "TotalDebit)"), "10.00");

  // Each line's amount is its quantity times its unit price, within a cêntimo.
  const std::string linhas = "(//Invoice/Line|//WorkDocument/Line|//StockMovement/Line)";
  auto qtd = textos_xpath(f, linhas + "/Quantity");
  auto preco = textos_xpath(f, linhas + "/UnitPrice");
  // A line carries either a credit or a debit amount, so this gives one value per line. The size
  // checks below guard that before the lists are indexed together.
  auto montante = textos_xpath(f, linhas + "/*[local-name()='CreditAmount' or local-name()='DebitAmount']");
  ASSERT_EQ(qtd.size(), preco.size());
  ASSERT_EQ(qtd.size(), montante.size());
  for (size_t i = 0; i < qtd.size(); ++i)
    EXPECT_LE(std::abs(std::stod(qtd[i]) * std::stod(preco[i]) - std::stod(montante[i])), 0.01) << i;
  // GrossTotal = NetTotal + TaxPayable for every document.
  EXPECT_EQ(valor_xpath(f, "count(//DocumentTotals[round(GrossTotal * 100) != round(NetTotal * 100) + "
                           "round(TaxPayable * 100)])"),
            "0");
  // Every date inside the header's period.
  const std::string inicio = "number(translate(/AuditFile/Header/StartDate, '-', ''))";
  const std::string fim = "number(translate(/AuditFile/Header/EndDate, '-', ''))";
  // Only the first ten characters are compared, which cuts the time off SystemEntryDate. The
  // expression counts dates outside the period, and none is expected.
  EXPECT_EQ(valor_xpath(f, "count(//SourceDocuments//*[local-name()='InvoiceDate' or local-name()='WorkDate' or "
                           "local-name()='TransactionDate' or local-name()='TaxPointDate' or local-name()='OrderDate' "
                           "or local-name()='PaymentDate' or local-name()='SystemEntryDate']"
                           "[number(translate(substring(., 1, 10), '-', '')) < " +
                               inicio + " or number(translate(substring(., 1, 10), '-', '')) > " + fim + "])"),
            "0");
  // A zero-rate line carries an exemption code of the official table.
  EXPECT_EQ(valor_xpath(f, "count(//Line[Tax/TaxPercentage = 0][not(TaxExemptionCode)])"), "0");
  auto isencoes = textos_xpath(f, "//Line[Tax/TaxPercentage = 0]/TaxExemptionCode");
  // The book's line must be present, or the check on the codes would have nothing to look at.
  ASSERT_FALSE(isencoes.empty());
  for (const auto& m : isencoes)
    EXPECT_TRUE(c.inteiro("SELECT COUNT(*) FROM motivos_isencao WHERE codigo = ?", {m}) == 1) << m;
  EXPECT_EQ(isencoes[0], "M11");

  // Each series runs without gaps, and each Hash verifies against the one
  // before it in its series with the public key.
  const agt::ChaveRsa publica =
      agt::ler_publica_pem(loja.chamar("agt.info")["chave_publica"].get<std::string>()).chave;
  struct Seccao {
    std::string documento, numero, data;
  } seccoes[] = {{fac + "Invoice", "InvoiceNo", "InvoiceDate"},
                 {trab + "WorkDocument", "DocumentNumber", "WorkDate"}};
  // Counts the signatures checked, so that paths matching nothing cannot let the loops pass.
  int verificados = 0;
  for (const auto& s : seccoes) {
    auto numeros = textos_xpath(f, s.documento + "/" + s.numero);
    auto datas = textos_xpath(f, s.documento + "/" + s.data);
    auto entradas = textos_xpath(f, s.documento + "/SystemEntryDate");
    auto brutos = textos_xpath(f, s.documento + "/DocumentTotals/GrossTotal");
    auto hashes = textos_xpath(f, s.documento + "/Hash");
    ASSERT_EQ(numeros.size(), hashes.size());
    // A series met for the first time starts at number 0 with an empty hash. Its first document
    // must therefore be number 1 and is verified with no previous hash.
    std::map<std::string, std::pair<int64_t, std::string>> ultimo_da_serie;  // series -> number, hash
    for (size_t i = 0; i < numeros.size(); ++i) {
      // Splits at the slash: RC 2025/1 would give the series RC 2025 and the number 1.
      const std::string serie = numeros[i].substr(0, numeros[i].find('/'));
      const int64_t numero = std::stoll(numeros[i].substr(numeros[i].find('/') + 1));
      // These are references into the map, so the assignments at the end of the loop prepare the
      // next document of the series. The chain holds only if the file lists each series in order
      // of issue.
      auto& [anterior, hash_anterior] = ultimo_da_serie[serie];
      EXPECT_EQ(numero, anterior + 1) << numeros[i];
      // Rebuilds the signed text from what the file prints, with the gross total in cêntimos. A
      // date or total printed differently from the signed one fails here.
      const std::string texto =
          agt::texto_assinado(datas[i], entradas[i], numeros[i], teste::centimos_de(brutos[i]), hash_anterior);
      EXPECT_TRUE(agt::verificar_rsa_sha1(publica, texto, hashes[i])) << numeros[i];
      anterior = numero;
      hash_anterior = hashes[i];
      ++verificados;
    }
  }
  // Four sales documents, the cancelled one included, and one pro-forma.
  EXPECT_EQ(verificados, 5);
  // Payments are not in the loop above, so the receipt is checked by its number alone.
  auto recibos = textos_xpath(f, pag + "Payment/PaymentRefNo");
  EXPECT_EQ(recibos, std::vector<std::string>{"RC 2025/1"});
}

// An invoice in dollars carries its amount in dollars and the rate beside
// the kwanza totals; an invoice in kwanzas carries no Currency block.
TEST_F(SaftVendas, FacturaEmDolaresComMoeda) {
  factura(loja.cliente, {L::linha(loja.feijao, 1)});
  const Json usd = loja.emitir({{"tipo", "FT"},
                                {"entidade_id", loja.cliente},
                                {"moeda", "USD"},
                                {"cambio", 912.5},
                                {"linhas", {L::linha(loja.arroz, 100)}}});
  ASSERT_EQ(usd["documento"]["total"], 114000);  // 1 140,00 Kz = 1,25 US$ at 912,5
  const fs::path f = exportar()["ficheiro"].get<std::string>();
  ASSERT_EQ(teste::erros_do_esquema_saft(f), "");
  const std::string totais = "/AuditFile/SourceDocuments/SalesInvoices/Invoice[InvoiceNo='" +
                             usd["documento"]["numero_doc"].get<std::string>() + "']/DocumentTotals/";
  EXPECT_EQ(valor_xpath(f, "string(" + totais + "GrossTotal)"), "1140.00");
  EXPECT_EQ(valor_xpath(f, "string(" + totais + "Currency/CurrencyCode)"), "USD");
  // 1140.00 / 912.5 is about 1.2493, rounded to two decimals.
  EXPECT_EQ(valor_xpath(f, "string(" + totais + "Currency/CurrencyAmount)"), "1.25");
  EXPECT_EQ(valor_xpath(f, "string(" + totais + "Currency/ExchangeRate)"), "912.500000");
  // Two invoices are in the file, so a count of one shows that the kwanza invoice has no such
  // block.
  EXPECT_EQ(valor_xpath(f, "count(//Currency)"), "1");
}

// Each document's block of an exported file, read back element by element
// (one per line) into a digest as the issue records it: the status, its date
// and a cancellation's reason left out, the user by the id the document
// holds, each article by its id, HashControl by the key version. Gives the
// digest by document number.
std::map<std::string, std::string> resumos_do_ficheiro(const fs::path& f, db::Executor& c) {
  // The ampersand is undone last: done first, an escaped &amp;lt; would turn into &lt; and then
  // wrongly into a bare angle bracket.
  auto desfazer = [](std::string t) {
    for (const auto& [entidade, caracter] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"},
                                             {"&amp;", "&"}})
      for (size_t p; (p = t.find(entidade)) != std::string::npos;) t.replace(p, std::string(entidade).size(), caracter);
    return t;
  };
  static const std::set<std::string> documentos = {"Invoice", "StockMovement", "WorkDocument", "Payment"};
  std::map<std::string, std::string> resumos;
  std::ifstream in(f);
  // Holds a value only between a document's opening and closing tags, which is how the loop knows
  // whether it is inside one.
  std::optional<saft::ResumoSaft> resumo;
  std::string numero, fecho, linha;
  bool no_estado = false;
  while (std::getline(in, linha)) {
    // The reading leans on the writer's layout: a document opens at an indent of 6 and its direct
    // children sit at 8.
    const size_t recuo = linha.find_first_not_of(' ');
    const std::string t = linha.substr(recuo);
    if (recuo == 6 && t.size() > 2 && t[1] != '/' && documentos.count(t.substr(1, t.size() - 2))) {
      resumo.emplace();
      // Built from the opening tag, so <Invoice> waits for </Invoice>.
      fecho = "</" + t.substr(1);
    }
    if (!resumo) continue;
    const size_t fim_tag = t.find('>');
    // The first closing bracket ends the line, so this is a tag with no value, opening or closing.
    // Brackets inside values are escaped and cannot be mistaken for it.
    if (fim_tag + 1 == t.size()) {
      resumo->estrutura(t);
      // The status tags themselves have already gone into the digest. The flag only decides which
      // of the values between them are left out.
      if (t == "<DocumentStatus>" || t == "</DocumentStatus>") no_estado = t[1] != '/';
      // Files the digest under the number read inside the block, then empties the optional so that
      // lines up to the next document are skipped.
      if (recuo == 6 && t == fecho) {
        resumos[numero] = resumo->texto();
        resumo.reset();
      }
      continue;
    }
    const std::string tag = t.substr(1, fim_tag - 1);
    // Takes off the opening tag and the closing one, which is the tag name plus three characters.
    // For <Hash>ab</Hash> that is 15 - 5 - 1 - 4 - 3 = 2 characters.
    std::string valor = desfazer(t.substr(fim_tag + 1, t.size() - fim_tag - 1 - tag.size() - 3));
    // The indent keeps deeper elements from replacing the document's own number. The lookups below
    // use it, so it has to be printed before SourceID and HashControl.
    if (recuo == 8 && (tag == "InvoiceNo" || tag == "DocumentNumber" || tag == "PaymentRefNo")) numero = valor;
    // Inside the status, only the elements whose name starts with Source are kept.
    if (no_estado && tag.rfind("Source", 0) != 0) continue;  // the status, its date, a cancellation's reason
    if (tag == "SourceID")
      valor = std::to_string(*c.inteiro("SELECT utilizador_id FROM documentos WHERE numero_doc = ?", {numero}));
    else if (tag == "ProductCode")
      valor = "#" + std::to_string(*c.inteiro("SELECT id FROM artigos WHERE referencia = ?", {valor}));
    else if (tag == "HashControl")
      valor = c.texto("SELECT hash_versao FROM documentos WHERE numero_doc = ?", {numero}).value_or("");
    resumo->elemento(tag, valor);
  }
  return resumos;
}

// The issue's audit row keeps, of each document of the sales file, the
// digest of what the exported file prints for it; what legitimately changes
// afterwards (a cancellation, an invoiced pro-forma, a user's login and an
// article's code renamed, another certification number) leaves the chain
// check sound.
TEST_F(SaftVendas, ResumoDaEmissaoEOFicheiroConcordam) {
  // Issues one document of each shape the sections can print, among them a pro-forma, a transport
  // guide, an invoice in dollars and a receipt with withholding, since each prints different
  // elements into its digest.
  auto c = loja.pool().obter();
  const int64_t isento = c.inserir(
      "INSERT INTO artigos (referencia, descricao, taxa_iva_id, motivo_isencao, preco1, tipo) "
      "VALUES ('LIV', 'Livro <escolar>', 2, 'M11', 1500, 'S')");
  const Json ft = factura(loja.cliente, {L::linha(loja.arroz, 3, 10.0), L::linha(isento, 2)});
  const Json pp = loja.emitir({{"tipo", "PP"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.feijao, 2)}}});
  factura(loja.cliente, {L::linha(loja.feijao, 2)}, id_de(pp));
  nota_credito(id_de(ft));
  loja.emitir({{"tipo", "GT"},
               {"entidade_id", loja.cliente},
               {"transporte", {{"carga_local", "Armazém & Cais"}, {"carga_data", "2025-03-07T11:00:00"}}},
               {"linhas", {L::linha(loja.arroz, 2.5)}}});
  loja.emitir({{"tipo", "FT"},
               {"entidade_id", loja.cliente},
               {"moeda", "USD"},
               {"cambio", 912.5},
               {"linhas", {L::linha(loja.arroz, 1)}}});
  // 50 x 20.00 plus tax is 1 140.00. The receipt settles it in full with 1 075.00 in cash, and the
  // 65.00 left over is the withholding.
  const Json ft_retida = factura(loja.cliente, {L::linha(loja.feijao, 50)});
  loja.emitir({{"tipo", "RC"},
               {"entidade_id", loja.cliente},
               {"liquidar", {{{"documento_id", id_de(ft_retida)}, {"valor", 114000}}}},
               {"retencoes", {{{"codigo", "II"}}}},
               {"pagamentos", {L::pagamento("NU", 107500)}}});
  // Issued without a customer, and paid exactly: 20.00 plus 14% is 22.80.
  loja.emitir({{"tipo", "FR"}, {"linhas", {L::linha(loja.feijao, 1)}}, {"pagamentos", {L::pagamento("NU", 2280)}}});
  const Json anulada = factura(loja.cliente, {L::linha(loja.feijao, 1)});
  // The later checks need a cancelled document in the file, so a refused cancellation stops the
  // test.
  ASSERT_FALSE(loja.chamar("documentos.anular", {{"id", id_de(anulada)}, {"motivo", "Engano no cliente"}})
                   .contains("erro"));

  const fs::path f = exportar()["ficheiro"].get<std::string>();
  ASSERT_EQ(teste::erros_do_esquema_saft(f), "");
  const auto resumos = resumos_do_ficheiro(f, c);
  // One for each document issued above, the cancelled one included. Fewer would mean that the
  // reader had missed a block.
  EXPECT_EQ(resumos.size(), 10u);
  for (const auto& [numero, resumo] : resumos) {
    const Json depois = Json::parse(
        *c.texto("SELECT depois FROM auditoria WHERE acao = 'EMITIR' AND detalhe = ?", {numero}));
    // A row without the digest gives an empty text and fails here, naming the document, instead of
    // throwing.
    EXPECT_EQ(depois.value("saft", ""), resumo) << numero;
  }

  // These three edits change what the file prints for documents already issued, but not the ids
  // they hold.
  c.executar("UPDATE utilizadores SET login = 'outro.nome' WHERE id = (SELECT MAX(utilizador_id) FROM documentos)");
  c.executar("UPDATE artigos SET referencia = 'ARZ-2' WHERE id = ?", {loja.arroz});
  c.executar("UPDATE config SET valor = '0' WHERE chave = 'agt.numero_certificado'");
  const fs::path depois = exportar()["ficheiro"].get<std::string>();
  // Shows that the rename really reached the new file. Seven of the ten documents are invoices;
  // the pro-forma, the guide and the receipt stand in other sections.
  EXPECT_EQ(valor_xpath(depois, "count(//Invoice/SourceID[. = 'outro.nome'])"), "7");
  // The integrity check runs after the edits, so it must accept the digests although the printed
  // login and article code are now different.
  const Json r = loja.chamar("agt.verificarIntegridade");
  EXPECT_TRUE(r["ok"]) << r.dump();
}

TEST(EscritaSaft, EscapaCortaEMedeOTexto) {
  // A maximo of 0 means no limit. The limit counts characters and not bytes: Açúcar is 6
  // characters but 8 bytes in UTF-8. It applies before escaping, so <<< cut to 2 gives two whole
  // entities. The control character is dropped, the tab is kept and CR LF becomes LF.
  struct Caso {
    std::string valor;
    size_t maximo;
    std::string linha;
  } casos[] = {
      {"A & B <c> \"d\" 'e'", 0, "  <T>A &amp; B &lt;c&gt; &quot;d&quot; &apos;e&apos;</T>\n"},
      {"linha 1\r\nlinha\t2\x01", 0, "  <T>linha 1\nlinha\t2</T>\n"},
      {"", 0, "  <T></T>\n"},
      {"Açúcar mascavado", 6, "  <T>Açúcar</T>\n"},
      {"<<<", 2, "  <T>&lt;&lt;</T>\n"},
  };
  for (const auto& c : casos) {
    std::ostringstream os;
    saft::EscritaSaft x(os);
    x.elemento(2, "T", c.valor, c.maximo);
    // Called before the stream and the byte count are read, so both are compared for finished
    // output.
    x.terminar();
    EXPECT_EQ(os.str(), c.linha) << c.valor;
    // Counts the bytes written, with indent, tags and line end, and not the characters of the
    // value.
    EXPECT_EQ(x.bytes(), c.linha.size());
  }
  // The month is printed without a leading zero.
  EXPECT_EQ(saft::periodo_mes_saft("2026-03-15"), "3");
  EXPECT_EQ(saft::periodo_mes_saft("2026-11-02"), "11");
  // Spaces are trimmed and letters put in upper case, and the country's name is accepted in place
  // of its code.
  EXPECT_EQ(saft::pais_saft(" ao "), "AO");
  EXPECT_EQ(saft::pais_saft("Angola"), "AO");
  EXPECT_EQ(saft::pais_saft("PT"), "PT");
}

}  // namespace
}  // namespace mercalo
