// Pro-formas, quotations and customer orders as imported history.
#include <gtest/gtest.h>

#include "apoio/historico_importado_de_teste.h"

namespace mercalo::importacao {
namespace {

using teste::linha_origem;
using S = std::string;

// Runs the import on pro-forma headers and their detail lines and compares the stored documents
// with the expected rows. The inherited store supplies the source, the import call and the query
// helpers, so a test only fills tables and reads back. Headers decide which documents exist;
// details add lines and, where a header has no total, the amounts. Customers and users are
// imported in the same run, so that headers can refer to them by their source ids.
struct ImportarProformas : ::testing::Test, teste::LojaDeHistoricoImportado {};

// Traces each header from its number to type, series, totals, entity and user, and then repeats
// the run.
TEST_F(ImportarProformas, TipoTotaisEntidadeELinhas) {
  fonte.tabelas["tbClientes"] = {
      linha_origem({{"IdCliente", int64_t(12)}, {"Nome", S("Cliente Doze")}, {"NIF", S("5000000012")}})};
  // The source row with this number must be left out, and the document here must stay unmarked as
  // imported.
  documento("FP 2020/9", 0);  // a number this system already has
  // The prefix of the number chooses the type: OR and NE keep theirs, while FP, FT and the unknown
  // ZZ become PP. The series is D, the prefix and the year, so "FP 2020/1" gives DFP2020 and
  // number 1.
  fonte.tabelas["tbProformas"] = {
      linha_origem({{"RefDocumento", S("FP 2020/1")}, {"ValTotal", 0.0}, {"IdCliente", int64_t(12)},
                    {"DataEmissao", S("2020-02-01")}, {"DataHoraEmissao", S("2020-02-01 09:30:00")},
                    {"Validade", S("2020-03-01 00:00:00")}}),
      linha_origem({{"RefLong", S("OR 2021/7")}, {"Total", 114.0}, {"ValorTaxa", S("14")}, {"IdEntidade", int64_t(99)}}),
      linha_origem({{"NumDocumento", S("NE 2021/2")}, {"ValorTotal", 10.0}, {"Nome", S("Maria")},
                    {"NIF", S("5000000555")}, {"IdUsuario", int64_t(5)}}),
      linha_origem({{"RefDocumento", S("FT 2021/3")}, {"ValTotal", 20.0}, {"TotalImposto", 0.0}}),
      linha_origem({{"RefDocumento", S("ZZ 5")}}),
      linha_origem({{"RefDocumento", S("FP 2020/9")}, {"ValTotal", 1.0}}),
      linha_origem({{"Nome", S("Sem número")}, {"ValTotal", 1.0}}),
  };
  // Lines name their document in either of two columns, and one that names none is dropped. The
  // first two add up to 114 + 57 = 171, the total of FP 2020/1, whose header says 0. The 999 on OR
  // 2021/7 must not replace the header's 114.
  fonte.tabelas["vsProformaDetalhes"] = {
      linha_origem({{"RefDocumento", S("FP 2020/1")}, {"Descricao", S("Cadeira")}, {"Qtd", 2.0},
                    {"ValorUnit", 50.0}, {"ValorTotal", S("114,00")}, {"ValorTaxa", 14.0}}),
      linha_origem({{"NumDocumento", S("FP 2020/1")}, {"Descricao", S("Mesa")}, {"ValorTotal", 57.0},
                    {"ValorTaxa", 7.0}}),
      linha_origem({{"RefDocumento", S("OR 2021/7")}, {"Descricao", S("Serviço")}, {"ValorTotal", 999.0},
                    {"ValorTaxa", 99.0}}),
      linha_origem({{"Descricao", S("Sem documento")}, {"ValorTotal", 1.0}}),
  };
  fonte.tabelas["tbUsuario"] = {linha_origem({{"IdUsuario", int64_t(5)}, {"Usuario", S("caixa5")}})};
  // The joins on entity and user are inner ones, so a document without either would be missing
  // from the result and fail the comparison.
  const S proformas =
      "SELECT d.tipo_codigo, d.serie, d.numero, d.numero_doc, d.data_emissao, d.data_hora, d.data_vencimento, "
      "e.id_origem, d.entidade_nome, d.entidade_nif, u.login, d.estado, d.total_bruto, d.total_desconto, "
      "d.total_liquido, d.total_iva, d.total, d.valor_pendente, d.importado, d.origem, "
      "(SELECT group_concat(l.linha || ':' || l.descricao || ':' || l.total, ',') FROM documento_linhas l "
      "WHERE l.documento_id = d.id) AS linhas "
      "FROM documentos d JOIN entidades e ON e.id = d.entidade_id JOIN utilizadores u ON u.id = d.utilizador_id "
      "WHERE d.importado = 1 ORDER BY d.id";
  // For FP 2020/1 the 171 is split at 14 %, the rate of its first line, into 150 and 21; the 7 %
  // of the second line plays no part. Customer 99 is unknown and becomes the final consumer, while
  // Maria keeps the name and NIF of her header without an origin mark. Missing dates become the
  // store's today at midnight, and a missing user becomes the one logged in.
  const Json esperadas = Json::parse(R"([
    {"tipo_codigo":"PP","serie":"DFP2020","numero":1,"numero_doc":"FP 2020/1","data_emissao":"2020-02-01",
     "data_hora":"2020-02-01T09:30:00","data_vencimento":"2020-03-01","id_origem":"C:12",
     "entidade_nome":"Cliente Doze","entidade_nif":"5000000012","login":"admin","estado":"N","total_bruto":15000,
     "total_desconto":0,"total_liquido":15000,"total_iva":2100,"total":17100,"valor_pendente":0,"importado":1,
     "origem":"I","linhas":"1:Cadeira:11400,2:Mesa:5700"},
    {"tipo_codigo":"OR","serie":"DOR2021","numero":7,"numero_doc":"OR 2021/7","data_emissao":"2025-03-07",
     "data_hora":"2025-03-07T00:00:00","data_vencimento":null,"id_origem":null,
     "entidade_nome":"Consumidor Final","entidade_nif":"999999999","login":"admin","estado":"N","total_bruto":10000,
     "total_desconto":0,"total_liquido":10000,"total_iva":1400,"total":11400,"valor_pendente":0,"importado":1,
     "origem":"I","linhas":"1:Serviço:99900"},
    {"tipo_codigo":"NE","serie":"DNE2021","numero":2,"numero_doc":"NE 2021/2","data_emissao":"2025-03-07",
     "data_hora":"2025-03-07T00:00:00","data_vencimento":null,"id_origem":null,
     "entidade_nome":"Maria","entidade_nif":"5000000555","login":"caixa5","estado":"N","total_bruto":1000,
     "total_desconto":0,"total_liquido":1000,"total_iva":0,"total":1000,"valor_pendente":0,"importado":1,
     "origem":"I","linhas":null},
    {"tipo_codigo":"PP","serie":"DFT2021","numero":3,"numero_doc":"FT 2021/3","data_emissao":"2025-03-07",
     "data_hora":"2025-03-07T00:00:00","data_vencimento":null,"id_origem":null,
     "entidade_nome":"Consumidor Final","entidade_nif":"999999999","login":"admin","estado":"N","total_bruto":2000,
     "total_desconto":0,"total_liquido":2000,"total_iva":0,"total":2000,"valor_pendente":0,"importado":1,
     "origem":"I","linhas":null},
    {"tipo_codigo":"PP","serie":"DZZ5","numero":5,"numero_doc":"ZZ 5","data_emissao":"2025-03-07",
     "data_hora":"2025-03-07T00:00:00","data_vencimento":null,"id_origem":null,
     "entidade_nome":"Consumidor Final","entidade_nif":"999999999","login":"admin","estado":"N","total_bruto":0,
     "total_desconto":0,"total_liquido":0,"total_iva":0,"total":0,"valor_pendente":0,"importado":1,
     "origem":"I","linhas":null}])");

  Json r = importar([](Opcoes& o) { o.clientes = o.utilizadores = true; });
  // Seven headers less the number already here and the one without a number.
  EXPECT_EQ(teste::contagem_importada(r, "Proformas e orçamentos (histórico)"), 5);
  EXPECT_EQ(ler(proformas), esperadas);
  EXPECT_EQ(ler("SELECT importado FROM documentos WHERE numero_doc = 'FP 2020/9'"), Json::parse(R"([{"importado":0}])"));

  // A second run adds nothing and counts 0.
  r = importar([](Opcoes& o) { o.clientes = o.utilizadores = true; });
  EXPECT_EQ(teste::contagem_importada(r, "Proformas e orçamentos (histórico)"), 0);
  // Comparing the full rows again shows that the repeat run changed no imported document, besides
  // adding none.
  EXPECT_EQ(ler(proformas), esperadas);
  // Two lines of FP 2020/1 and one of OR 2021/7; a repeat that added lines to known documents
  // would raise this.
  EXPECT_EQ(contar("documento_linhas"), 3);
  EXPECT_EQ(r["avisos"], Json::array());
}

// Details alone create no document. The set is then missing from the counts, which differs from
// the 0 reported when headers exist but none is new.
TEST_F(ImportarProformas, SemProformasNadaContado) {
  fonte.tabelas["vsProformaDetalhes"] = {linha_origem({{"RefDocumento", S("FP 1/1")}, {"ValorTotal", 1.0}})};
  Json r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Proformas e orçamentos (histórico)"), std::nullopt);
  EXPECT_EQ(contar("documentos"), 0);
}

}  // namespace
}  // namespace mercalo::importacao
