// Receipts and payments to suppliers as imported history.
#include <gtest/gtest.h>

#include <algorithm>

#include "apoio/historico_importado_de_teste.h"

namespace mercalo::importacao {
namespace {

using teste::linha_origem;
using S = std::string;

// Runs the import on receipt headers, the documents they settle and their payments, and compares
// all three stored parts. A header gives the receipt with its type, entity and state; details link
// it to documents already in the store, and payments come from their own table or, failing that,
// from the header. The fixture prepares one customer, one user and one supplier before each test,
// so that the source ids in the headers can be resolved. Repeat runs must change nothing, and a
// clash of numbers must undo the whole import.
struct ImportarRecibos : ::testing::Test, teste::LojaDeHistoricoImportado {
  ImportarRecibos() {
    // Customer 12 comes through the customers map; supplier 7 only by its
    // origin mark, left by an earlier run.
    fonte.tabelas["tbClientes"] = {
        linha_origem({{"IdCliente", int64_t(12)}, {"Nome", S("Cliente Doze")}, {"NIF", S("5000000012")}})};
    fonte.tabelas["tbUsuario"] = {linha_origem({{"IdUsuario", int64_t(5)}, {"Usuario", S("caixa5")}})};
    // The fixed id 40 lets the expected rows name this supplier directly. The mark F:7 is what a
    // header with supplier id 7 is matched by; customers carry a C instead.
    loja.pool().obter().executar(
        "INSERT INTO entidades (id, tipo, nome, nif, id_origem) VALUES (40, 'F', 'Fornecedor Sete', '5000000007', "
        "'F:7')");
  }
  // Customers and users are switched on so that customer 12 and user 5 exist by the time the
  // receipts refer to them.
  Json importar_tudo() {
    return importar([](Opcoes& o) { o.clientes = o.utilizadores = true; });
  }
};

// Follows eight headers through type, entity, state, links and payments, and then repeats the run.
TEST_F(ImportarRecibos, RecibosComLigacoesPagamentosEEntidades) {
  // These two invoices get the ids 1 and 2, which is why the receipts query starts after 2.
  const int64_t fa1 = documento("FT A/1", 1, "FT", 50000);
  // The 50 still owed differs from the total of 500 and from what is left after the 300 settled
  // below, so a recalculation by the import would show.
  loja.pool().obter().executar("UPDATE documentos SET valor_pendente = 5000 WHERE id = ?", {fa1});
  documento("FT A/2", 1, "FT", 11400);
  // A payment to a supplier is recognised by the customer type, by a number starting with V or by
  // the document type. The state looks past a false cancellation flag: RC 2021/2 is cancelled
  // through its Estado.
  fonte.tabelas["tbReciboCabessalho"] = {
      linha_origem({{"NumeroRecibo", S("RC 2021/1")}, {"IdCliente", int64_t(12)}, {"Data", S("2021-05-03 00:00:00")},
                    {"Data_Hora_Emissao", S("2021-05-03 10:20:30")}, {"Total", 500.0}, {"TotalRetencao", S("32,50")},
                    {"MeioPagto", S("Multicaixa")}, {"IdUsuario", int64_t(5)}, {"MotivoAlteracao", S("Acerto")}}),
      linha_origem({{"RefDocumento", S("RC 2021/2")}, {"TipoCliente", S("Fornecedor")}, {"IdEntidade", int64_t(7)},
                    {"Total", 100.0}, {"CanceladoStatus", false}, {"Estado", S("Anulado")}, {"IdUsuario", int64_t(99)}}),
      // A "V" number is a payment to a supplier; supplier 12 is nowhere.
      linha_origem({{"NumeroRecibo", S("VRC 2021/4")}, {"IdCliente", int64_t(12)}, {"ValTotal", 50.0}}),
      linha_origem({{"NumDocumento", S("RC 2021/5")}, {"IdCliente", int64_t(55)}, {"Nome", S("Maria")},
                    {"NIF", S("5000000555")}, {"TipoDocumento", S("Recibo")}, {"Total", 0.0}, {"Status", S("Normal")}}),
      linha_origem({{"NumeroRecibo", S("RC 2021/6")}, {"TipoDocumento", S("Pagamento a fornecedor")}, {"Total", 20.0},
                    {"ModoPagto", S("Depósito")}, {"Anulado", S("sim")}}),
      linha_origem({{"NumeroRecibo", S("FT A/1")}, {"Total", 1.0}}),  // a number already here
      linha_origem({{"Nome", S("Sem número")}, {"Total", 1.0}}),
      linha_origem({{"NumeroRecibo", S("RC 77")}}),  // no number part: the count so far + 1
  };
  // Only the first two rows become links. The second has no single amount and adds tax to the net:
  // 100 + 14 gives 114. A zero amount, a link to itself and a missing reference are dropped
  // silently; FT Z/9 and FT Y/1 are not found and are counted for the warning.
  fonte.tabelas["tbReciboDetalhes"] = {
      linha_origem({{"DocumentoReferencia", S("RC 2021/1")}, {"DocumentoOrigem", S("FT A/1")}, {"ValorLiquido", 300.0}}),
      linha_origem({{"RefRecibo", S("RC 2021/1")}, {"RefFactura", S("FT A/2")}, {"TotalsemTaxa", S("100,00")},
                    {"TotalTaxa", S("14,00")}}),
      linha_origem({{"NumeroRecibo", S("RC 2021/1")}, {"Documento", S("RC 2021/1")}, {"Valor", 5.0}}),  // itself
      linha_origem({{"DocumentoReferencia", S("RC 2021/1")}, {"DocumentoOrigem", S("FT Z/9")}, {"Valor", 10.0}}),
      linha_origem({{"DocumentoReferencia", S("RC 2021/1")}, {"DocumentoOrigem", S("FT A/2")}, {"Valor", 0.0}}),
      linha_origem({{"DocumentoReferencia", S("RC 2021/1")}, {"Valor", 10.0}}),  // no settled document
      linha_origem({{"RefRecibo", S("RC 2021/2")}, {"DocumentoLiquidado", S("FT Y/1")}, {"ValorPago", 10.0}}),
      linha_origem({{"DocumentoOrigem", S("FT A/1")}, {"Valor", 10.0}}),  // no receipt
  };
  // The name of the method may stand in ModoPagto or Descricao. Rows with an amount of 0 are
  // dropped, so RC 2021/5 gets no payment at all.
  fonte.tabelas["vsTotalporPagtoRecibos"] = {
      linha_origem({{"RefDocumento", S("RC 2021/2")}, {"Valor", 60.0}, {"ModoPagto", S("Transferência bancária")}}),
      linha_origem({{"NumeroRecibo", S("RC 2021/2")}, {"ValorTotal", 40.0}, {"Descricao", S("Cheque")}}),
      linha_origem({{"RefDocumento", S("RC 2021/2")}, {"Valor", 0.0}, {"ModoPagto", S("Vale")}}),
      linha_origem({{"RefDocumento", S("RC 2021/2")}, {"Valor", 5.0}}),
      linha_origem({{"RefDocumento", S("RC 2021/2")}, {"Valor", 7.0}, {"ModoPagto", S("Vale")}}),
      linha_origem({{"RefDocumento", S("RC 2021/5")}, {"Valor", 0.0}, {"ModoPagto", S("Cheque")}}),
  };
  // The entity is read from the document itself and not joined, because entidade_id is null for
  // receipts whose party is not found; an inner join would hide those.
  const S recibos =
      "SELECT d.tipo_codigo, d.serie, d.numero, d.numero_doc, d.data_emissao, d.data_hora, d.entidade_id, "
      "d.entidade_nome, d.entidade_nif, u.login, d.estado, d.total_bruto, d.total_desconto, d.total_liquido, "
      "d.total_iva, d.total, d.total_retencao, d.valor_pendente, d.hash, d.hash_controlo, d.motivo, d.importado, "
      "d.origem FROM documentos d JOIN utilizadores u ON u.id = d.utilizador_id WHERE d.id > 2 ORDER BY d.id";
  const S ligacoes =
      "SELECT r.numero_doc AS recibo, d.numero_doc AS documento, l.valor FROM recibo_documentos l "
      "JOIN documentos r ON r.id = l.recibo_id JOIN documentos d ON d.id = l.documento_id ORDER BY l.id";
  const S pagamentos =
      "SELECT d.numero_doc, p.modo_codigo, p.valor FROM documento_pagamentos p JOIN documentos d ON d.id = "
      "p.documento_id ORDER BY p.id";

  // Eight headers less the number already here and the one without a number leave 6.
  Json r = importar_tudo();
  EXPECT_EQ(teste::contagem_importada(r, "Recibos (histórico)"), 6);
  // The import assigns this id, so it is read back and put into the first expected row below.
  const int64_t cliente12 = *loja.pool().obter().inteiro("SELECT id FROM entidades WHERE id_origem = 'C:12'");
  // Supplier payments keep the series of their number, so RC 2021/2 is a VRC in DRC2021. VRC
  // 2021/4 does not get customer 12, because its id is looked up among suppliers. RC 77 follows
  // five imported receipts and takes number 6. The withholding of 32.50 is stored beside the total
  // and does not reduce it.
  Json esperados = Json::parse(R"([
    {"tipo_codigo":"RC","serie":"DRC2021","numero":1,"numero_doc":"RC 2021/1","data_emissao":"2021-05-03",
     "data_hora":"2021-05-03T10:20:30","entidade_id":0,"entidade_nome":"Cliente Doze","entidade_nif":"5000000012",
     "login":"caixa5","estado":"N","total_bruto":50000,"total_desconto":0,"total_liquido":50000,"total_iva":0,
     "total":50000,"total_retencao":3250,"valor_pendente":0,"hash":"","hash_controlo":"","motivo":"Acerto",
     "importado":1,"origem":"I"},
    {"tipo_codigo":"VRC","serie":"DRC2021","numero":2,"numero_doc":"RC 2021/2","data_emissao":"2025-03-07",
     "data_hora":"2025-03-07T00:00:00","entidade_id":40,"entidade_nome":"Fornecedor Sete","entidade_nif":"5000000007",
     "login":"admin","estado":"A","total_bruto":10000,"total_desconto":0,"total_liquido":10000,"total_iva":0,
     "total":10000,"total_retencao":0,"valor_pendente":0,"hash":"","hash_controlo":"","motivo":null,
     "importado":1,"origem":"I"},
    {"tipo_codigo":"VRC","serie":"DVRC2021","numero":4,"numero_doc":"VRC 2021/4","data_emissao":"2025-03-07",
     "data_hora":"2025-03-07T00:00:00","entidade_id":null,"entidade_nome":"Consumidor Final",
     "entidade_nif":"999999999","login":"admin","estado":"N","total_bruto":5000,"total_desconto":0,
     "total_liquido":5000,"total_iva":0,"total":5000,"total_retencao":0,"valor_pendente":0,"hash":"",
     "hash_controlo":"","motivo":null,"importado":1,"origem":"I"},
    {"tipo_codigo":"RC","serie":"DRC2021","numero":5,"numero_doc":"RC 2021/5","data_emissao":"2025-03-07",
     "data_hora":"2025-03-07T00:00:00","entidade_id":null,"entidade_nome":"Maria","entidade_nif":"5000000555",
     "login":"admin","estado":"N","total_bruto":0,"total_desconto":0,"total_liquido":0,"total_iva":0,"total":0,
     "total_retencao":0,"valor_pendente":0,"hash":"","hash_controlo":"","motivo":null,"importado":1,"origem":"I"},
    {"tipo_codigo":"VRC","serie":"DRC2021","numero":6,"numero_doc":"RC 2021/6","data_emissao":"2025-03-07",
     "data_hora":"2025-03-07T00:00:00","entidade_id":null,"entidade_nome":"Consumidor Final",
     "entidade_nif":"999999999","login":"admin","estado":"A","total_bruto":2000,"total_desconto":0,
     "total_liquido":2000,"total_iva":0,"total":2000,"total_retencao":0,"valor_pendente":0,"hash":"",
     "hash_controlo":"","motivo":null,"importado":1,"origem":"I"},
    {"tipo_codigo":"RC","serie":"DRC77","numero":6,"numero_doc":"RC 77","data_emissao":"2025-03-07",
     "data_hora":"2025-03-07T00:00:00","entidade_id":null,"entidade_nome":"Consumidor Final",
     "entidade_nif":"999999999","login":"admin","estado":"N","total_bruto":0,"total_desconto":0,"total_liquido":0,
     "total_iva":0,"total":0,"total_retencao":0,"valor_pendente":0,"hash":"","hash_controlo":"","motivo":null,
     "importado":1,"origem":"I"}])");
  esperados[0]["entidade_id"] = cliente12;
  EXPECT_EQ(ler(recibos), esperados);
  const Json ligacoes_esperadas = Json::parse(R"([
    {"recibo":"RC 2021/1","documento":"FT A/1","valor":30000},
    {"recibo":"RC 2021/1","documento":"FT A/2","valor":11400}])");
  EXPECT_EQ(ler(ligacoes), ligacoes_esperadas);
  // One payment net of the withholding when the source lists none; the
  // listed ones otherwise, each by its name.
  const Json pagamentos_esperados = Json::parse(R"([
    {"numero_doc":"RC 2021/1","modo_codigo":"MB","valor":46750},
    {"numero_doc":"RC 2021/2","modo_codigo":"TB","valor":6000},
    {"numero_doc":"RC 2021/2","modo_codigo":"CH","valor":4000},
    {"numero_doc":"RC 2021/2","modo_codigo":"OU","valor":500},
    {"numero_doc":"RC 2021/2","modo_codigo":"OU","valor":700},
    {"numero_doc":"VRC 2021/4","modo_codigo":"NU","valor":5000},
    {"numero_doc":"RC 2021/6","modo_codigo":"TB","valor":2000}])");
  // A listed payment without a known method becomes OU, whereas a header without one gives NU.
  // Listed amounts are kept as they are: those of RC 2021/2 add up to 112 although its total is
  // 100. The cancelled RC 2021/6 still gets its payment, and a total of 0 gives none.
  EXPECT_EQ(ler(pagamentos), pagamentos_esperados);
  // The settled documents keep the amount owed the current account gave.
  EXPECT_EQ(ler("SELECT valor_pendente FROM documentos WHERE numero_doc = 'FT A/1'")[0]["valor_pendente"], 5000);
  const S aviso_ligacoes =
      "2 linha(s) de recibo referem documentos que não foram encontrados; o recibo foi importado sem essa ligação.";
  // The two missing documents belong to different receipts but share one warning with their
  // number.
  EXPECT_EQ(std::count(r["avisos"].begin(), r["avisos"].end(), Json(aviso_ligacoes)), 1);

  // A second run finds every receipt by its number: nothing new, nothing to say.
  r = importar_tudo();
  EXPECT_EQ(teste::contagem_importada(r, "Recibos (histórico)"), 0);
  EXPECT_EQ(ler(recibos), esperados);
  EXPECT_EQ(ler(ligacoes), ligacoes_esperadas);
  EXPECT_EQ(ler(pagamentos), pagamentos_esperados);
  // Known receipts are skipped together with their details, so the links that failed in the first
  // run are not reported again.
  EXPECT_EQ(r["avisos"], Json::array());
}

// A detail line without headers creates nothing and raises no count, not even 0.
TEST_F(ImportarRecibos, SemRecibosNadaContado) {
  fonte.tabelas["tbReciboDetalhes"] = {
      linha_origem({{"DocumentoReferencia", S("RC 1/1")}, {"DocumentoOrigem", S("FT Z/9")}, {"Valor", 10.0}})};
  Json r = importar_tudo();
  EXPECT_EQ(teste::contagem_importada(r, "Recibos (histórico)"), std::nullopt);
  EXPECT_EQ(contar("documentos"), 0);
}

// The numbers differ only by a second space, so as texts they are distinct and the check for a
// known number lets both through. Both yield type RC, series DRC2021 and number 1, and the second
// one makes the import throw.
TEST_F(ImportarRecibos, DoisRecibosComOMesmoTipoSerieENumeroDesfazemAImportacao) {
  fonte.tabelas["tbReciboCabessalho"] = {linha_origem({{"NumeroRecibo", S("RC 2021/1")}}),
                                         linha_origem({{"NumeroRecibo", S("RC  2021/1")}})};
  EXPECT_THROW(importar_tudo(), Erro);
  // The sum is 0 only if both tables are empty: the first receipt is rolled back, and so is the
  // record of the import itself.
  EXPECT_EQ(contar("documentos") + contar("importacoes"), 0);
}

}  // namespace
}  // namespace mercalo::importacao
