// Withholdings and extra purchase costs beside imported documents.
#include <gtest/gtest.h>

#include "apoio/historico_importado_de_teste.h"

namespace mercalo::importacao {
namespace {

using teste::linha_origem;
using S = std::string;

// Checks what withholding rows and purchase-cost rows of a source become beside documents that are
// already in the store. Each test puts its documents in place first, fills the source tables by
// name, runs the import and reads the result back with SQL. A withholding also raises the
// document's withholding total, whereas a cost leaves the purchase total alone. The first two
// tests import twice into the same store, because a repeat has to recognise the rows of the first
// run and add nothing.
struct ImportarRetencoesECustos : ::testing::Test, teste::LojaDeHistoricoImportado {};

TEST_F(ImportarRetencoesECustos, RetencoesSoDeDocumentosImportadosUmaPorCodigo) {
  documento("FT A/1", 1);
  // The last argument is the withholding total the document starts with. Starting at 150 shows
  // that the import adds to the total instead of replacing it.
  documento("FT A/2", 1, "FT", 0, 150);
  documento("FT N/1", 0, "FT", 0, 123);  // issued here
  // The columns go by more than one name: the code comes from `Codigo` or `Tipo`, the amount from
  // `Valor` or `ValorRetencao`. A zero, negative or missing amount gives no withholding.
  fonte.tabelas["tbDocsRetencaoFonte"] = {
      linha_origem({{"RefDocumento", S("FT A/1")}, {"Codigo", S(" ii ")}, {"Valor", 65.0}, {"Percentagem", S("6,5")},
                    {"Motivo", S("Imposto industrial")}}),
      // The same code for the same document, in the same run: passed over.
      linha_origem({{"RefDocumento", S("FT A/1")}, {"Tipo", S("II")}, {"ValorRetencao", 10.0}}),
      linha_origem({{"Documento", S("FT A/2")}, {"Codigo", S("IRT")}, {"ValorRetencao", S("20")}}),
      linha_origem({{"RefDocumento", S("FT N/1")}, {"Codigo", S("II")}, {"Valor", 5.0}}),  // not imported
      linha_origem({{"RefDocumento", S("FT A/2")}, {"Codigo", S("X")}, {"Valor", 0.0}}),
      linha_origem({{"RefDocumento", S("FT A/2")}, {"Codigo", S("Y")}, {"Valor", -3.0}}),
      linha_origem({{"RefDocumento", S("FT A/2")}, {"Codigo", S("Z")}}),
      linha_origem({{"RefDocumento", S("FT A/2")}, {"Valor", 3.0}}),  // no code
      linha_origem({{"Codigo", S("W")}, {"Valor", 3.0}}),              // no document
      linha_origem({{"RefDocumento", S("FT A/9")}, {"Codigo", S("II")}, {"Valor", 3.0}}),  // unknown document
  };
  const S retencoes =
      "SELECT d.numero_doc, r.codigo, r.descricao, r.percentagem, r.base, r.valor FROM documento_retencoes r "
      "JOIN documentos d ON d.id = r.documento_id ORDER BY r.id";
  const S totais = "SELECT numero_doc, total_retencao FROM documentos ORDER BY id";
  // Amounts are stored in hundredths, so 65.0 becomes 6500, and at 6.5 percent the base is 6500 /
  // 0.065 = 100000. Without a percentage, both it and the base are 0. Without a `Motivo`, the code
  // doubles as the description. " ii " is stored as "II", which is why the next row counts as the
  // same code.
  const Json esperadas = Json::parse(R"([
    {"numero_doc":"FT A/1","codigo":"II","descricao":"Imposto industrial","percentagem":6.5,"base":100000,"valor":6500},
    {"numero_doc":"FT A/2","codigo":"IRT","descricao":"IRT","percentagem":0.0,"base":0,"valor":2000}])");
  // FT A/2 goes from 150 to 150 + 2000 = 2150. The repeated II row of 10.0 must stay out of the
  // total too, or FT A/1 would show 7500.
  const Json totais_esperados = Json::parse(R"([
    {"numero_doc":"FT A/1","total_retencao":6500},
    {"numero_doc":"FT A/2","total_retencao":2150},
    {"numero_doc":"FT N/1","total_retencao":123}])");

  Json r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Retenções na fonte"), 2);
  EXPECT_EQ(ler(retencoes), esperadas);
  EXPECT_EQ(ler(totais), totais_esperados);

  // A second run writes nothing and raises no total again.
  r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Retenções na fonte"), 0);
  EXPECT_EQ(ler(retencoes), esperadas);
  EXPECT_EQ(ler(totais), totais_esperados);
  EXPECT_EQ(r["avisos"], Json::array());
}

TEST_F(ImportarRetencoesECustos, CustosComOTipoDaDesignacaoEOsDeComprasNaoImportadasContados) {
  documento("FC F/1", 1, "FC", 100000);
  documento("FC N/1", 0, "FC");  // issued here
  // The source code is matched as text, so the integer 2 under `Id` and the string "2" under
  // `Codigo` are one cost type.
  fonte.tabelas["tbzconfigTiposCustosMercadorias"] = {
      linha_origem({{"Codigo", S("1")}, {"Designacao", S("Despesas de desalfandegamento")}}),
      linha_origem({{"Id", int64_t(2)}, {"Descricao", S("Frete marítimo")}}),
      linha_origem({{"Codigo", S("2")}, {"Descritivo", S("Frete aéreo")}}),  // replaces the one before
      linha_origem({{"Codigo", S("3")}}),                                    // no designation
  };
  // A `Contravalor` above zero wins over `Valor` (30.0 beats 99.0), while one of 0.0 falls through
  // to it ("250,00" gives 25000).
  fonte.tabelas["tbDocsDetalhesCustoMecadorias"] = {
      linha_origem({{"RefDocumento", S("FC F/1")}, {"Contravalor", 0.0}, {"Valor", S("250,00")}, {"Cod_TipoCusto", S("1")}}),
      linha_origem({{"RefDocumento", S("FC F/1")}, {"Valor", 10.0}}),
      linha_origem({{"RefDocumento", S("FC F/1")}, {"ContraValor", 30.0}, {"Valor", 99.0}, {"CodTipoCusto", int64_t(2)}}),
      linha_origem({{"RefDocumento", S("FC F/1")}, {"Valor", 5.0}, {"TipoCusto", S("3")}, {"Descricao", S("Seguro da carga")}}),
      linha_origem({{"RefDocumento", S("FC F/1")}, {"Valor", 6.0}, {"TipoCusto", S("9")}}),
      linha_origem({{"Documento", S("FC F/1")}, {"Valor", 7.0}, {"Designacao", S("Despacho aduaneiro")}}),
      linha_origem({{"RefDocumento", S("FC F/1")}, {"Valor", 8.0}, {"Descricao", S("Transporte interno")}}),
      linha_origem({{"RefDocumento", S("FC F/1")}, {"Valor", 9.0}, {"Descricao", S("Despachante")}}),
      linha_origem({{"RefDocumento", S("FC F/1")}, {"Valor", 10.0}}),  // the second one again: passed over
      linha_origem({{"RefDocumento", S("FC F/1")}, {"Valor", 0.0}, {"Descricao", S("Frete")}}),
      linha_origem({{"Valor", 4.0}, {"Descricao", S("Frete")}}),         // no document
      linha_origem({{"RefDocumento", S("FC N/1")}, {"Valor", 10.0}}),   // not imported
      linha_origem({{"RefDocumento", S("FC X/1")}, {"Valor", 10.0}}),   // not there
  };
  const S custos =
      "SELECT d.numero_doc, c.tipo, c.descricao, c.valor FROM documento_custos c JOIN documentos d ON d.id = "
      "c.documento_id ORDER BY c.id";
  // Types 1 and 2 give their designation as the description. Type 3 has none, so the row's own
  // text is used; the unknown type 9 leaves only its code; a row with neither gets "Custo
  // adicional". `tipo` follows the wording: "Despacho aduaneiro" is DESALF but "Despachante" is
  // DESPACHO, so their shared beginning must not decide.
  const Json esperados = Json::parse(R"([
    {"numero_doc":"FC F/1","tipo":"DESALF","descricao":"Despesas de desalfandegamento","valor":25000},
    {"numero_doc":"FC F/1","tipo":"OUTROS","descricao":"Custo adicional","valor":1000},
    {"numero_doc":"FC F/1","tipo":"FRETE","descricao":"Frete aéreo","valor":3000},
    {"numero_doc":"FC F/1","tipo":"SEGURO","descricao":"Seguro da carga","valor":500},
    {"numero_doc":"FC F/1","tipo":"OUTROS","descricao":"9","valor":600},
    {"numero_doc":"FC F/1","tipo":"DESALF","descricao":"Despacho aduaneiro","valor":700},
    {"numero_doc":"FC F/1","tipo":"TRANSP","descricao":"Transporte interno","valor":800},
    {"numero_doc":"FC F/1","tipo":"DESPACHO","descricao":"Despachante","valor":900}])");
  // The two are FC N/1 and FC X/1. The row that names no document is dropped without being counted
  // here.
  const Json aviso = {"2 custo(s) adicional(is) referem compras que não foram importadas."};

  Json r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Custos de importação"), 8);
  EXPECT_EQ(ler(custos), esperados);
  EXPECT_EQ(r["avisos"], aviso);
  // The costs stay beside the purchase: its total is as it was.
  EXPECT_EQ(ler("SELECT total FROM documentos WHERE numero_doc = 'FC F/1'")[0]["total"], 100000);

  // A second run writes no cost; the purchases still missing are counted
  // again, since they are still not here.
  r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Custos de importação"), 0);
  EXPECT_EQ(ler(custos), esperados);
  EXPECT_EQ(r["avisos"], aviso);
}

TEST_F(ImportarRetencoesECustos, SemLinhasNadaEscritoNemContado) {
  documento("FC F/1", 1, "FC");
  // Cost types alone give no costs.
  fonte.tabelas["tbzconfigTiposCustosMercadorias"] = {linha_origem({{"Codigo", S("1")}, {"Designacao", S("Frete")}})};
  Json r = importar();
  // No value means the label is missing from the result altogether, unlike the 0 that a repeated
  // import reports when the source does have rows.
  EXPECT_EQ(teste::contagem_importada(r, "Retenções na fonte"), std::nullopt);
  EXPECT_EQ(teste::contagem_importada(r, "Custos de importação"), std::nullopt);
  EXPECT_EQ(contar("documento_custos") + contar("documento_retencoes"), 0);
}

}  // namespace
}  // namespace mercalo::importacao
