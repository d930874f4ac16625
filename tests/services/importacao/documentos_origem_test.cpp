// The earlier product's document types, numbers and lines.
#include <gtest/gtest.h>

#include "apoio/fonte_importacao_de_teste.h"
#include "apoio/importacao_aberta_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "services/importacao/documentos_origem.h"

namespace mercalo::importacao {
namespace {

using teste::linha_origem;

// One row of the two name tables below. An input of nullopt stands for a field the source row
// lacks, and nullopt in codigo means that no type is recognised, which is a normal result and not
// an error.
struct CasoTipoDocumento {
  std::optional<std::string_view> abreviatura;
  std::optional<std::string_view> descricao;
  std::optional<int64_t> id;
  std::optional<std::string_view> codigo;
};

// The abbreviation is trimmed and compared without case, so " fa " gives FT. Several source
// abbreviations fold into one code: VD and TV become FR, GR becomes GT, RE and RG become RC. What
// a purchase changes shows in two rows with the same description: with "V/ Factura", PP stays PP
// but FT is set aside and the description gives FC. AF holds even with id 15, inside the purchase
// range.
TEST(TipoDocumentoPorNome, AsSiglasDeDuasLetras) {
  const CasoTipoDocumento casos[] = {
      {"FT", std::nullopt, std::nullopt, "FT"},    {" fa ", std::nullopt, std::nullopt, "FT"},
      {"FR", std::nullopt, std::nullopt, "FR"},    {"VD", std::nullopt, std::nullopt, "FR"},
      {"TV", std::nullopt, std::nullopt, "FR"},    {"NC", std::nullopt, std::nullopt, "NC"},
      {"ND", std::nullopt, std::nullopt, "ND"},    {"PP", std::nullopt, std::nullopt, "PP"},
      {"FP", std::nullopt, std::nullopt, "PP"},    {"OR", std::nullopt, std::nullopt, "OR"},
      {"NE", std::nullopt, std::nullopt, "NE"},    {"GT", std::nullopt, std::nullopt, "GT"},
      {"GR", std::nullopt, std::nullopt, "GT"},    {"RC", std::nullopt, std::nullopt, "RC"},
      {"RE", std::nullopt, std::nullopt, "RC"},    {"RG", std::nullopt, std::nullopt, "RC"},
      {"AF", std::nullopt, std::nullopt, "AF"},
      // The abbreviation wins over the description of a sale.
      {"NC", "Factura", std::nullopt, "NC"},
      // On a purchase only PP/FP and AF still decide; the others fall to the description.
      {"PP", "V/ Factura", std::nullopt, "PP"},    {"FP", "Compra ao fornecedor", std::nullopt, "PP"},
      {"AF", "Factura", 15, "AF"},                 {"FT", "V/ Factura", std::nullopt, "FC"},
      {"FT", "V/ Factura Recibo", std::nullopt, "VFR"}, {"NC", "Nota de crédito", 12, "VNC"},
      // Any other abbreviation, or one of another length, goes to the description.
      {"XX", "Factura", std::nullopt, "FT"},       {"FTR", "Nota de débito", std::nullopt, "ND"},
      {"F", std::nullopt, std::nullopt, std::nullopt},
  };
  // The rows carry no name, so the message prints the three inputs, with "-" and -1 for missing
  // ones, to tell which row failed.
  for (const auto& c : casos)
    EXPECT_EQ(tipo_documento_por_nome(c.abreviatura, c.descricao, c.id), c.codigo)
        << c.abreviatura.value_or("-") << " / " << c.descricao.value_or("-") << " / " << c.id.value_or(-1);
}

// The order of the rules matters as much as the rules. "V/ Entrada" is ES although it starts like
// a purchase, and "Consumo" with id 24 is CI although id 24 alone gives SS. Likewise "Factura
// Recibo" must be tried before plain "Factura", or it would end as FT. A purchase that matches
// nothing more precise falls back to FC, as "Compra" with id 13 does, while a sale has no such
// fallback: "Inventário" gives nullopt.
TEST(TipoDocumentoPorNome, ADescricaoEOId) {
  const CasoTipoDocumento casos[] = {
      // Stock documents, by id or description, before the purchase rules.
      {std::nullopt, std::nullopt, 23, "ES"},
      {std::nullopt, "Entrada de mercadoria", std::nullopt, "ES"},
      {std::nullopt, "V/ Entrada", std::nullopt, "ES"},
      {std::nullopt, std::nullopt, 24, "SS"},
      {std::nullopt, "SAÍDA de stock", std::nullopt, "SS"},
      {std::nullopt, "Saida", std::nullopt, "SS"},
      {std::nullopt, "Consumo interno", std::nullopt, "CI"},
      {std::nullopt, "Consumo", 24, "CI"},
      {std::nullopt, std::nullopt, 25, "TS"},
      {std::nullopt, "Transferência entre armazéns", std::nullopt, "TS"},
      // Purchases: "v/" at the start, "fornecedor", or an id from 12 to 20.
      {std::nullopt, "V/ Factura Recibo", std::nullopt, "VFR"},
      {std::nullopt, "Fatura-recibo do fornecedor", std::nullopt, "VFR"},
      {std::nullopt, "V/ Nota de Crédito", std::nullopt, "VNC"},
      {std::nullopt, "nota de credito", 12, "VNC"},
      {std::nullopt, "V/ Nota de Débito", std::nullopt, "VND"},
      {std::nullopt, "nota de debito", 20, "VND"},
      {std::nullopt, "Encomenda a fornecedor", std::nullopt, "VNE"},
      {std::nullopt, "V/ Orçamento", std::nullopt, "VOR"},
      {std::nullopt, "V/ orcamento", std::nullopt, "VOR"},
      {std::nullopt, "V/ Guia de remessa", std::nullopt, "VGT"},
      {std::nullopt, "V/ Pagamento", std::nullopt, "VRC"},
      {std::nullopt, "V/ Recibo", std::nullopt, "VRC"},
      {std::nullopt, "V/ Factura", std::nullopt, "FC"},
      {std::nullopt, std::nullopt, 16, "FC"},
      {std::nullopt, "Compra", 13, "FC"},
      // Not a purchase: "v/" elsewhere than at the start, ids just outside.
      {std::nullopt, "Nossa v/ factura", std::nullopt, "FT"},
      {std::nullopt, "Documento", 11, std::nullopt},
      {std::nullopt, "Documento", 21, std::nullopt},
      // Sales.
      {std::nullopt, "Autofacturação", std::nullopt, "AF"},
      {std::nullopt, "autofaturação", std::nullopt, "AF"},
      {std::nullopt, "Factura Recibo", std::nullopt, "FR"},
      {std::nullopt, "fatura/recibo", std::nullopt, "FR"},
      {std::nullopt, "Venda a Dinheiro", std::nullopt, "FR"},
      {std::nullopt, "Nota de Crédito", std::nullopt, "NC"},
      {std::nullopt, "nota de credito", std::nullopt, "NC"},
      {std::nullopt, "Nota de Débito", std::nullopt, "ND"},
      {std::nullopt, "Factura Proforma", std::nullopt, "PP"},
      {std::nullopt, "Pró-forma", std::nullopt, "PP"},
      {std::nullopt, "Orçamento", std::nullopt, "OR"},
      {std::nullopt, "orcamento", std::nullopt, "OR"},
      {std::nullopt, "Nota de Encomenda", std::nullopt, "NE"},
      {std::nullopt, "Guia de Transporte", std::nullopt, "GT"},
      {std::nullopt, "Recibo", std::nullopt, "RC"},
      {std::nullopt, "FACTURA", std::nullopt, "FT"},
      {std::nullopt, "Fatura", std::nullopt, "FT"},
      {std::nullopt, "Inventário", std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  // The abbreviation is missing in every row here, so the description and the id alone decide and
  // the message prints just those two.
  for (const auto& c : casos)
    EXPECT_EQ(tipo_documento_por_nome(c.abreviatura, c.descricao, c.id), c.codigo)
        << c.descricao.value_or("-") << " / " << c.id.value_or(-1);
}

// The text before the last slash loses everything but ASCII letters and digits and gets a leading
// D. "VD 2020-B/7" splits into "VD 2020-B" and "7", which gives DVD2020B and 7. Without a slash
// the whole text is the series and there is no number. In "FT Série_1/3" the accented letter and
// the underscore are dropped, not replaced, which leaves DFTSrie1.
TEST(PartirNumeroDoc, SerieENumero) {
  const struct {
    std::string_view numero_doc;
    NumeroDocumentoPartido esperado;
  } casos[] = {
      {"FT 2019/123", {"DFT2019", 123}},
      {"FR A/12", {"DFRA", 12}},
      {"VD 2020-B/7", {"DVD2020B", 7}},
      {"1234", {"D1234", std::nullopt}},
      // The last slash splits; the number is trimmed and may carry a sign.
      {"NC 2021/A/ 5 ", {"DNC2021A", 5}},
      {"ND X/+8", {"DNDX", 8}},
      {"ND X/-8", {"DNDX", -8}},
      // Not a number: letters, a lone sign, a double sign, overflow, nothing.
      {"FT 2019/12a", {"DFT2019", std::nullopt}},
      {"FT 2019/-", {"DFT2019", std::nullopt}},
      {"FT 2019/+-3", {"DFT2019", std::nullopt}},
      {"FT 2019/9223372036854775808", {"DFT2019", std::nullopt}},
      {"FT 2019/9223372036854775807", {"DFT2019", INT64_MAX}},
      {"FT 2019/", {"DFT2019", std::nullopt}},
      // Only ASCII letters and digits stay in the series.
      {"FT Série_1/3", {"DFTSrie1", 3}},
      {"/4", {"D", 4}},
  };
  // Series and number are checked apart because a bad number must not cost the series: "FT
  // 2019/12a" still gives DFT2019. The value 9223372036854775808 is one above the largest int64_t,
  // so it counts as no number instead of wrapping or being clamped.
  for (const auto& c : casos) {
    const NumeroDocumentoPartido r = partir_numero_doc(c.numero_doc);
    EXPECT_EQ(r.serie, c.esperado.serie) << c.numero_doc;
    EXPECT_EQ(r.numero, c.esperado.numero) << c.numero_doc;
  }
}

// Three source rows, from complete to almost empty, are written to one document and read back.
// Amounts are stored as whole hundredths, so 10.5 becomes 1050 and the text "1,25", with a decimal
// comma, becomes 125. Quantities and percentages stay as real numbers. Lines are numbered from 1
// in the order of the vector passed in.
TEST(ImportarLinhasDocumento, ArtigoTaxaEValoresDeCadaLinha) {
  teste::LojaDeTeste loja;
  auto con = loja.pool().obter();
  // The article ids 40 and 41 differ from the source ids 7 and 99, so a line that stored a source
  // id without mapping it would fail the comparison.
  con.executar("INSERT INTO artigos (id, referencia, descricao, taxa_iva_id) VALUES (40, 'A1', 'Artigo 1', 1), "
               "(41, 'B2', 'Artigo 2', 1)");
  teste::abrir_importacao_de_teste(con);
  // The returned id goes both to the import and to the query below, which ties the checked lines
  // to this document.
  const int64_t doc = con.inserir(
      "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
      "entidade_nif, utilizador_id, importado, origem) VALUES ('FT', 'DFT2019', 1, 'FT 2019/1', '2019-01-01', "
      "'2019-01-01T00:00:00', 'Consumidor Final', '999999999', 1, 1, 'I')");
  // Source article 7 maps to 40 and source rate 3 to rate 1 at 14%. The reference key is in lower
  // case, so a lookup has to trim and lower the source text first: "b2 " finds "b2". Source
  // article 99 and rate 8 are left out on purpose, to force the fallbacks of the second row.
  MapasOrigem mapas;
  mapas.artigos[7] = 40;
  mapas.artigos_por_referencia["b2"] = 41;
  mapas.taxas[3] = {1, 14.0};
  // The first two rows also name the same data differently: ArtigoDescricao or Descricao,
  // ValorTotal or Total, CustoMedio or Custo. Both names of each pair must be accepted. In the
  // second row the net is 11.4 - 1.4 = 10.00, stored as 1000, whereas the missing unit price stays
  // 0 and is not worked out from the total.
  const std::vector<LinhaOrigem> linhas = {
      // Article by id, rate mapped, its percentage from the map, net given.
      linha_origem({{"IdArtigo", int64_t(7)}, {"Referencia", std::string("A1")}, {"ArtigoDescricao", std::string("Um")},
                    {"Qtd", 2.5}, {"Unidade", std::string("UN")}, {"ValorUnit", 10.5}, {"DescontoPercento", 5.0},
                    {"DescontoTotal", std::string("1,25")}, {"IdTaxa", int64_t(3)}, {"ValorLiquido", 23.76},
                    {"ValorTaxa", 3.33}, {"ValorTotal", 27.09}, {"CustoMedio", 6.0}}),
      // An unknown id falls to the reference, without case; no quantity is 1;
      // a percentage of the row wins over an unmapped rate; net = total - VAT.
      linha_origem({{"IdArtigo", int64_t(99)}, {"Referencia", std::string("b2 ")}, {"Descricao", std::string("Dois")},
                    {"IdTaxa", int64_t(8)}, {"Taxaporcento", 14.0}, {"CodigoIsencao", std::string("M00")},
                    {"ValorTaxa", 1.4}, {"Total", 11.4}, {"Custo", 2.0}}),
      // Nothing known: no article, empty texts, zeros.
      linha_origem({{"Referencia", std::string("ZZ")}}),
  };
  // The import takes pointers to the rows, so the vector must outlive the call and must not grow
  // while they are in use.
  importar_linhas_documento(con, mapas, {&linhas[0], &linhas[1], &linhas[2]}, doc);
  // Missing texts are not all stored alike: unidade and motivo_isencao become null, but descricao
  // becomes an empty string. The second line keeps the source's "b2", trimmed, and not the
  // article's own "B2". It also keeps 14% with a null rate id, since the percentage is known even
  // though the rate is not.
  EXPECT_EQ(con.linhas("SELECT linha, artigo_id, referencia, descricao, quantidade, unidade, preco_unitario, "
                       "desconto_pct, valor_desconto, taxa_iva_id, taxa_iva_pct, motivo_isencao, valor_liquido, "
                       "valor_iva, total, custo FROM documento_linhas WHERE documento_id = ? ORDER BY linha",
                       {doc}),
            Json::parse(R"([
  {"linha":1,"artigo_id":40,"referencia":"A1","descricao":"Um","quantidade":2.5,"unidade":"UN","preco_unitario":1050,
   "desconto_pct":5.0,"valor_desconto":125,"taxa_iva_id":1,"taxa_iva_pct":14.0,"motivo_isencao":null,
   "valor_liquido":2376,"valor_iva":333,"total":2709,"custo":600},
  {"linha":2,"artigo_id":41,"referencia":"b2","descricao":"Dois","quantidade":1.0,"unidade":null,"preco_unitario":0,
   "desconto_pct":0.0,"valor_desconto":0,"taxa_iva_id":null,"taxa_iva_pct":14.0,"motivo_isencao":"M00",
   "valor_liquido":1000,"valor_iva":140,"total":1140,"custo":200},
  {"linha":3,"artigo_id":null,"referencia":"ZZ","descricao":"","quantidade":1.0,"unidade":null,"preco_unitario":0,
   "desconto_pct":0.0,"valor_desconto":0,"taxa_iva_id":null,"taxa_iva_pct":0.0,"motivo_isencao":null,
   "valor_liquido":0,"valor_iva":0,"total":0,"custo":0}])"));
  // Imported lines move no stock.
  EXPECT_EQ(con.inteiro("SELECT count(*) FROM movimentos_stock"), 0);
}

}  // namespace
}  // namespace mercalo::importacao
