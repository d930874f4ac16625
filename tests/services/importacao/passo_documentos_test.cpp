// The documents history: read-only documents with their lines, payments and
// amounts owed; a second run corrects them and inserts nothing twice.
#include <gtest/gtest.h>

#include "apoio/base_de_teste.h"
#include "apoio/fonte_importacao_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "services/importacao/passos.h"

namespace mercalo::importacao {
namespace {

using teste::linha_origem;

// Gives a text cell an explicit std::string, as the int64_t(...) casts do for whole numbers, so
// the cell's type is fixed where it is written.
std::string texto_doc(const char* s) { return s; }

// gtest builds a new fixture for each test, so the shop and the source tables below start afresh.
// A test fills or edits fonte, calls importar() one or more times and reads the result back with
// ler(); the tables stay in fonte between calls, which is what lets a test model a source that
// changed since the last run.
struct ImportarDocumentos : ::testing::Test {
  teste::LojaDeTeste loja;
  teste::FonteDeTeste fonte;
  ImportarDocumentos() {
    loja.entrar_como_admin();
    // The source keys 12 and 13 are what the documents refer to; the shop gives its own ids at
    // insert. Tests therefore find these entities again by NIF and not by key.
    fonte.tabelas["tbClientes"] = {
        linha_origem({{"IdCliente", int64_t(12)}, {"Nome", texto_doc("Cliente Doze")}, {"NIF", texto_doc("5000000012")}}),
        linha_origem({{"IdCliente", int64_t(13)}, {"Nome", texto_doc("Cliente Treze")}, {"NIF", texto_doc("5000000013")}})};
    fonte.tabelas["tbFornecedores"] = {
        linha_origem({{"IdFornecedor", int64_t(3)}, {"Nome", texto_doc("Fornecedor Tres")}, {"NIF", texto_doc("5000000003")}})};
    // The code or description stands under a different column from row to row, and the types must
    // still resolve: 1 gives FT, 4 gives NC, 14 gives FC from "V/ Factura", and 23 gives ES from
    // "Entrada de stock".
    fonte.tabelas["tbzconfigTiposDocumentos"] = {
        linha_origem({{"Id", int64_t(1)}, {"Abreviatura", texto_doc("FT")}, {"Descricao", texto_doc("Factura")}}),
        linha_origem({{"Id", int64_t(4)}, {"Sigla", texto_doc("NC")}}),
        linha_origem({{"Id", int64_t(14)}, {"Descricao", texto_doc("V/ Factura")}}),
        linha_origem({{"Id", int64_t(23)}, {"Descritivo", texto_doc("Entrada de stock")}}),
        linha_origem({{"Id", int64_t(30)}, {"Descricao", texto_doc("Inventário")}})};  // no code: not mapped
    // Webhooks on: imported documents must still raise no issue event.
    executar("INSERT INTO api_webhooks (nome, url, segredo) VALUES ('w', 'http://127.0.0.1:9/', 's')");
  }
  // Runs the import over whatever fonte holds at the moment of the call, so changing a table and
  // calling again is a re-import.
  Json importar() {
    Opcoes o = teste::opcoes_importacao_vazias();
    // Customers and suppliers are switched on with the documents, so that a document's source key
    // can be linked to an entity brought in the same run.
    o.documentos = o.clientes = o.fornecedores = true;
    return importar_dados(loja.estado(), fonte, o, "teste");
  }
  Json ler(const std::string& sql) { return loja.pool().obter().linhas(sql); }
  void executar(const std::string& sql) { loja.pool().obter().executar(sql); }
  // Call it after an import that brought this NIF: the result of the query is dereferenced
  // directly, so the entity must exist.
  int64_t entidade(const char* nif) {
    return *loja.pool().obter().inteiro("SELECT id FROM entidades WHERE nif = ?", {nif});
  }
  // Returns a reference to the header table, so a test can assign it, append to it or edit a row
  // in place between two runs.
  std::vector<LinhaOrigem>& documentos() { return fonte.tabelas["tbDocumentosCabessalho"]; }
};

// Six header rows go in and five documents come out. Each row carries a different mix of column
// names and missing values, so a change to one fallback rule shows up in one row of the expected
// result.
TEST_F(ImportarDocumentos, DocumentosLinhasPagamentosEDividas) {
  // Amounts are in whole units here and in cents once stored. The first row has a total of 114.00
  // and a tax of "14,00", a text with a decimal comma, so its net is 100.00; the 110.00 in
  // ValSemTaxa is above that net and is taken as the gross, which leaves a discount of 10.00.
  documentos() = {
      // A sale with its net, its gross before discounts and an amount owed.
      linha_origem({{"RefDocumento", texto_doc("FT 2019/1")}, {"IdTipoDocumento", int64_t(1)}, {"IdEntidade", texto_doc("12")},
                    {"DataEmissao", texto_doc("2019-03-01 00:00:00")}, {"DataHoraEmissao", texto_doc("2019-03-01 10:20:30.5")},
                    {"DataVencimento", texto_doc("2019-03-31")}, {"ValTotal", 114.0}, {"ValTaxa", texto_doc("14,00")},
                    {"ValSemTaxa", 110.0}, {"ValEntregue", 100.0}, {"ValTroco", 0.5}, {"Hash", texto_doc("HASH-1")},
                    {"AssinaturaCurta", texto_doc("HS1A")}, {"Nome", texto_doc("Cliente Doze")}, {"NIF", texto_doc("5000000012")},
                    {"Morada", texto_doc("Luanda")}, {"IdUsuario", int64_t(88)}, {"IdArmazem", int64_t(9)},
                    {"Obs", texto_doc("nota")}, {"Motivo", texto_doc("M")}, {"RefObra", texto_doc("OB-1")}}),
      // A purchase: the supplier's id; gross below net is ignored, so
      // gross = line discounts + document discount + net; an amount owed
      // below zero owes nothing.
      linha_origem({{"NumDocumento", texto_doc("VFT A/5")}, {"TipoDocumento", int64_t(14)}, {"IdFornecedor", texto_doc("3")},
                    {"Data", texto_doc("2019-04-02")}, {"Total", 100.0}, {"Imposto", 0.0}, {"ValSemTaxa", 10.0},
                    {"ValDescontoLinha", 5.0}, {"TotalDesconto", 2.5}}),
      // A stock document names a customer but has none; without "/" its
      // number is the count inserted so far + 1; cancelled by its state text.
      linha_origem({{"RefDocumento", texto_doc("ES 7")}, {"IdTipoDocumento", int64_t(23)}, {"IdEntidade", texto_doc("12")},
                    {"DataEmissao", texto_doc("2019-05-05")}, {"Estado", texto_doc("anulado")}}),
      // A credit note (credit, not debit) with an amount: owes nothing; an
      // unknown customer is the final consumer; no date is today.
      linha_origem({{"RefDocumento", texto_doc("NC 2019/2")}, {"IdTipoDocumento", int64_t(4)}, {"IdCliente", texto_doc("99")},
                    {"ValTotal", -10.0}, {"ValLiquido", -10.0}}),
      // Unmapped type id: the number's first word; a cancelled invoice owes nothing.
      linha_origem({{"RefDocumento", texto_doc("FT 2019/3")}, {"IdTipoDocumento", int64_t(30)}, {"Anulado", int64_t(1)},
                    {"Estado", texto_doc("N")}, {"ValTotal", 30.0}}),
      linha_origem({{"IdTipoDocumento", int64_t(1)}, {"ValTotal", 1.0}}),  // no number: skipped
  };
  // Lines find their document by its number, under RefDocumento or Documento. A missing quantity
  // becomes 1 and a missing total becomes 0. The last row names no document and is dropped, so
  // three of the four are stored.
  fonte.tabelas["tbDocumentosDetalhe"] = {
      linha_origem({{"RefDocumento", texto_doc("FT 2019/1")}, {"Descricao", texto_doc("Primeira")}, {"ValorTotal", 57.0}}),
      linha_origem({{"Documento", texto_doc("FT 2019/1")}, {"Descricao", texto_doc("Segunda")}, {"Qtd", 3.0}}),
      linha_origem({{"RefDocumento", texto_doc("ES 7")}, {"Descricao", texto_doc("Entrada")}}),
      linha_origem({{"Descricao", texto_doc("Sem documento")}})};
  // Mode 4 is stored as TB and 2 as MB, while 0 and a missing mode both become OU. The payment of
  // 0.00 is dropped, which leaves three payments on FT 2019/1. The mode is read from any of the
  // column spellings used here.
  fonte.tabelas["tbDocsModoPagamentos"] = {
      linha_origem({{"RefDocumento", texto_doc("FT 2019/1")}, {"IdModoPagamento", int64_t(4)}, {"Valor", 30.0}}),
      linha_origem({{"RefDocumento", texto_doc("FT 2019/1")}, {"IdModopagamento", int64_t(0)}, {"Valor", 20.0}}),
      linha_origem({{"RefDocumento", texto_doc("FT 2019/1")}, {"Modo", int64_t(1)}, {"Valor", 0.0}}),
      linha_origem({{"RefDocumento", texto_doc("FT 2019/1")}, {"Valor", 10.0}}),
      linha_origem({{"RefDocumento", texto_doc("VFT A/5")}, {"Modo", int64_t(2)}, {"Valor", 100.0}})};
  // The amount owed comes from this table and is not worked out from the payments: FT 2019/1 has
  // 114.00 less 60.00 paid, which would be 54.00, but 50.00 is stored. The amount itself may stand
  // under ValorFalta, Pendente or Saldo.
  fonte.tabelas["tbContasCorrente"] = {
      linha_origem({{"Documento", texto_doc("FT 2019/1")}, {"ValorFalta", 99.0}}),
      linha_origem({{"RefDocumento", texto_doc("FT 2019/1")}, {"ValorFalta", 50.0}}),  // the later one wins
      linha_origem({{"Documento", texto_doc("VFT A/5")}, {"Pendente", -10.0}}),
      linha_origem({{"Documento", texto_doc("NC 2019/2")}, {"Saldo", 20.0}}),
      linha_origem({{"Documento", texto_doc("FT 2019/3")}, {"ValorFalta", 30.0}})};

  Json r = importar();
  // The header with no number is not counted, hence 5 from 6 rows.
  EXPECT_EQ(teste::contagem_importada(r, "Documentos (histórico)"), 5);
  // Four documents have rows in tbContasCorrente, but three of them end with 0 owed: the purchase
  // is below zero, the credit note is a credit and FT 2019/3 is cancelled.
  EXPECT_EQ(teste::contagem_importada(r, "Documentos com valor em dívida"), 1);
  // A nullopt means that the result has no such counter, which is different from a counter that
  // reads 0.
  EXPECT_EQ(teste::contagem_importada(r, "Documentos já importados corrigidos"), std::nullopt);

  const int64_t c12 = entidade("5000000012");
  const int64_t f3 = entidade("5000000003");
  // Ordering by id gives the order of insertion, which is the order of the source rows. The
  // comparison is positional, so the clause is needed.
  Json docs = ler(
      "SELECT tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, data_vencimento, entidade_id, "
      "entidade_nome, entidade_nif, entidade_endereco, utilizador_id, armazem_id, estado, total_bruto, total_desconto, "
      "total_liquido, total_iva, total, valor_entregue, troco, valor_pendente, hash, hash_controlo, observacoes, "
      "motivo, referencia, importado, origem FROM documentos ORDER BY id");
  // The series is "D" plus the number's text before "/" without its space, so "VFT A/5" gives
  // DVFTA and 5. "ES 7" has no "/", so it gives DES7 and, with two documents already in, number 3.
  // Name and NIF come from the header row and not from the linked entity: the purchase points to
  // its supplier yet reads Consumidor Final. User 88 is stored as user 1 and warehouse 9 as null.
  // In the last row the Anulado flag prevails over the state text "N". 2025-03-07 is today for the
  // test.
  Json esperado = Json::parse(R"([
  {"tipo_codigo":"FT","serie":"DFT2019","numero":1,"numero_doc":"FT 2019/1","data_emissao":"2019-03-01",
   "data_hora":"2019-03-01T10:20:30","data_vencimento":"2019-03-31","entidade_id":0,"entidade_nome":"Cliente Doze",
   "entidade_nif":"5000000012","entidade_endereco":"Luanda","utilizador_id":1,"armazem_id":null,"estado":"N",
   "total_bruto":11000,"total_desconto":1000,"total_liquido":10000,"total_iva":1400,"total":11400,
   "valor_entregue":10000,"troco":50,"valor_pendente":5000,"hash":"HASH-1","hash_controlo":"HS1A",
   "observacoes":"nota","motivo":"M","referencia":"OB-1","importado":1,"origem":"I"},
  {"tipo_codigo":"FC","serie":"DVFTA","numero":5,"numero_doc":"VFT A/5","data_emissao":"2019-04-02",
   "data_hora":"2019-04-02T00:00:00","data_vencimento":null,"entidade_id":0,"entidade_nome":"Consumidor Final",
   "entidade_nif":"999999999","entidade_endereco":null,"utilizador_id":1,"armazem_id":null,"estado":"N",
   "total_bruto":10750,"total_desconto":750,"total_liquido":10000,"total_iva":0,"total":10000,
   "valor_entregue":0,"troco":0,"valor_pendente":0,"hash":"","hash_controlo":"",
   "observacoes":null,"motivo":null,"referencia":null,"importado":1,"origem":"I"},
  {"tipo_codigo":"ES","serie":"DES7","numero":3,"numero_doc":"ES 7","data_emissao":"2019-05-05",
   "data_hora":"2019-05-05T00:00:00","data_vencimento":null,"entidade_id":null,"entidade_nome":"Consumidor Final",
   "entidade_nif":"999999999","entidade_endereco":null,"utilizador_id":1,"armazem_id":null,"estado":"A",
   "total_bruto":0,"total_desconto":0,"total_liquido":0,"total_iva":0,"total":0,
   "valor_entregue":0,"troco":0,"valor_pendente":0,"hash":"","hash_controlo":"",
   "observacoes":null,"motivo":null,"referencia":null,"importado":1,"origem":"I"},
  {"tipo_codigo":"NC","serie":"DNC2019","numero":2,"numero_doc":"NC 2019/2","data_emissao":"2025-03-07",
   "data_hora":"2025-03-07T00:00:00","data_vencimento":null,"entidade_id":1,"entidade_nome":"Consumidor Final",
   "entidade_nif":"999999999","entidade_endereco":null,"utilizador_id":1,"armazem_id":null,"estado":"N",
   "total_bruto":-1000,"total_desconto":0,"total_liquido":-1000,"total_iva":0,"total":-1000,
   "valor_entregue":0,"troco":0,"valor_pendente":0,"hash":"","hash_controlo":"",
   "observacoes":null,"motivo":null,"referencia":null,"importado":1,"origem":"I"},
  {"tipo_codigo":"FT","serie":"DFT2019","numero":3,"numero_doc":"FT 2019/3","data_emissao":"2025-03-07",
   "data_hora":"2025-03-07T00:00:00","data_vencimento":null,"entidade_id":1,"entidade_nome":"Consumidor Final",
   "entidade_nif":"999999999","entidade_endereco":null,"utilizador_id":1,"armazem_id":null,"estado":"A",
   "total_bruto":3000,"total_desconto":0,"total_liquido":3000,"total_iva":0,"total":3000,
   "valor_entregue":0,"troco":0,"valor_pendente":0,"hash":"","hash_controlo":"",
   "observacoes":null,"motivo":null,"referencia":null,"importado":1,"origem":"I"}])");
  // The import assigns these two ids, so they are filled in from the lookups by NIF. The other
  // rows have a fixed value: null for the stock document and 1, the final consumer, for the last
  // two.
  esperado[0]["entidade_id"] = c12;
  esperado[1]["entidade_id"] = f3;
  EXPECT_EQ(docs, esperado);

  EXPECT_EQ(ler("SELECT d.numero_doc, l.linha, l.descricao, l.quantidade, l.total FROM documento_linhas l "
                "JOIN documentos d ON d.id = l.documento_id ORDER BY l.id"),
            Json::parse(R"([
  {"numero_doc":"FT 2019/1","linha":1,"descricao":"Primeira","quantidade":1.0,"total":5700},
  {"numero_doc":"FT 2019/1","linha":2,"descricao":"Segunda","quantidade":3.0,"total":0},
  {"numero_doc":"ES 7","linha":1,"descricao":"Entrada","quantidade":1.0,"total":0}])"));
  // Payments keep the source order, and the two with mode OU stay separate rows instead of being
  // added up.
  EXPECT_EQ(ler("SELECT d.numero_doc, p.modo_codigo, p.valor FROM documento_pagamentos p "
                "JOIN documentos d ON d.id = p.documento_id ORDER BY p.id"),
            Json::parse(R"([{"numero_doc":"FT 2019/1","modo_codigo":"TB","valor":3000},
  {"numero_doc":"FT 2019/1","modo_codigo":"OU","valor":2000},
  {"numero_doc":"FT 2019/1","modo_codigo":"OU","valor":1000},
  {"numero_doc":"VFT A/5","modo_codigo":"MB","valor":10000}])"));

  // History stays out of what this system maintains: no series counter, no
  // stock, no cash flow, no issue event; it cannot be cancelled here.
  EXPECT_EQ(ler("SELECT count(*) AS n FROM series WHERE ultimo_numero > 0")[0]["n"], 0);
  // ES 7 is a stock entry with a line, so it is the document that would show here if the import
  // moved stock.
  EXPECT_EQ(ler("SELECT count(*) AS n FROM movimentos_stock")[0]["n"], 0);
  // The imported documents do have payments, four in number, and still none of them may count as
  // money moved in this system.
  EXPECT_EQ(ler("SELECT count(*) AS n FROM vw_fluxo WHERE origem = 'DOCUMENTO'")[0]["n"], 0);
  EXPECT_EQ(ler("SELECT count(*) AS n FROM api_eventos WHERE tipo = 'documento.emitido'")[0]["n"], 0);
  const int64_t ft1 = *loja.pool().obter().inteiro("SELECT id FROM documentos WHERE numero_doc = 'FT 2019/1'");
  // The document is valid and belongs to a known customer, so the refusal comes from its being
  // imported. The message is compared in full because it tells the user to issue a credit note
  // instead.
  EXPECT_EQ(loja.erro("documentos.anular", {{"id", ft1}, {"motivo", "Erro do operador"}}),
            "Os documentos importados do DORUNA não podem ser anulados no sistema novo. Emita uma nota de crédito.");

  // The same source again adds no row, counts nothing but the 0 inserted,
  // and repeats no warning.
  const Json antes = ler("SELECT (SELECT count(*) FROM documentos) AS d, (SELECT count(*) FROM documento_linhas) AS l, "
                         "(SELECT count(*) FROM documento_pagamentos) AS p, (SELECT count(*) FROM entidades) AS e");
  r = importar();
  // The counter of inserted documents is present even at 0, while the two checked next are left
  // out when they have nothing to report.
  EXPECT_EQ(teste::contagem_importada(r, "Documentos (histórico)"), 0);
  EXPECT_EQ(teste::contagem_importada(r, "Documentos com valor em dívida"), std::nullopt);
  EXPECT_EQ(teste::contagem_importada(r, "Documentos já importados corrigidos"), std::nullopt);
  EXPECT_EQ(r["avisos"], Json::array());
  // Entities are counted as well, since customers and suppliers are imported again in the same run
  // and must be matched to the rows already there.
  EXPECT_EQ(ler("SELECT (SELECT count(*) FROM documentos) AS d, (SELECT count(*) FROM documento_linhas) AS l, "
                "(SELECT count(*) FROM documento_pagamentos) AS p, (SELECT count(*) FROM entidades) AS e"),
            antes);
}

// Three runs over a changing source, with one document settled in this system in between. It pins
// which fields a re-import may correct and which belong to this system once it has acted on the
// document.
TEST_F(ImportarDocumentos, UmaNovaImportacaoCorrigeOsImportados) {
  // Builds a header with a total and no tax or discounts, so the gross equals the total: 100.0 is
  // stored as 10000. The hash is the same in every row and has to survive each correction.
  auto doc = [](const char* numero, int64_t tipo, const char* entidade, double total) {
    return linha_origem({{"RefDocumento", texto_doc(numero)}, {"IdTipoDocumento", tipo}, {"IdEntidade", texto_doc(entidade)},
                         {"DataEmissao", texto_doc("2019-06-01")}, {"ValTotal", total}, {"Hash", texto_doc("ASSINADO")}});
  };
  // The positions matter: the steps below edit rows 0 and 1 by index, and the expected ids assume
  // customer 12 at 0, 1 and 4, customer 13 at 2 and the supplier at 3.
  documentos() = {doc("FT 2019/1", 1, "12", 100.0), doc("FT 2019/2", 1, "12", 40.0), doc("FT 2019/3", 1, "13", 10.0),
                  doc("VFT A/1", 14, "3", 25.0), doc("FT 2019/4", 1, "12", 5.0)};
  fonte.tabelas["tbContasCorrente"] = {
      linha_origem({{"Documento", texto_doc("FT 2019/1")}, {"ValorFalta", 100.0}}),
      linha_origem({{"Documento", texto_doc("FT 2019/2")}, {"ValorFalta", 40.0}})};
  Json r = importar();
  ASSERT_EQ(teste::contagem_importada(r, "Documentos (histórico)"), 5);
  EXPECT_EQ(teste::contagem_importada(r, "Documentos com valor em dívida"), 2);
  const int64_t c12 = entidade("5000000012");
  const int64_t f3 = entidade("5000000003");

  // A receipt of this system settles FT 2019/2.
  auto c = loja.pool().obter();
  // The receipt is written straight into the tables, and its id is kept to link it to the document
  // that it pays.
  const int64_t rc = c.inserir(
      "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_id, "
      "entidade_nome, entidade_nif, utilizador_id, total) VALUES ('RC', 'A', 1, 'RC A/1', '2025-03-07', "
      "'2025-03-07T10:00:00', ?, 'Cliente Doze', '5000000012', 1, 4000)",
      {c12});
  c.executar("INSERT INTO recibo_documentos (recibo_id, documento_id, valor) SELECT ?, id, 4000 FROM documentos "
             "WHERE numero_doc = 'FT 2019/2'",
             {rc});
  // From here the two sides disagree: this database says that nothing is owed on FT 2019/2, while
  // tbContasCorrente still says 40.00. The import must keep the 0, or the customer would owe a
  // paid invoice again.
  c.executar("UPDATE documentos SET valor_pendente = 0 WHERE numero_doc = 'FT 2019/2'");

  // In the source: FT 2019/1 cancelled; FT 2019/2 still owed there; the
  // customer of FT 2019/3 and the supplier are gone; FT 2019/4 unchanged.
  documentos()[0].emplace("anulado", int64_t(1));
  // Takes out customer 13, the last row. The entity imported earlier stays in this database, but a
  // source key no longer found there is what the import now meets.
  fonte.tabelas["tbClientes"].pop_back();
  fonte.tabelas["tbFornecedores"].clear();
  r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Documentos (histórico)"), 0);
  // The two corrected are FT 2019/1, now cancelled, and FT 2019/3, moved to the final consumer.
  // The settled, the unchanged and the purchase do not count.
  EXPECT_EQ(teste::contagem_importada(r, "Documentos já importados corrigidos"), 2);
  EXPECT_EQ(teste::contagem_importada(r, "Documentos com valor em dívida"), std::nullopt);
  // FT 2019/1 owes 0 although tbContasCorrente still lists 100.00 for it, because it is cancelled.
  // FT 2019/3 falls back to entity 1 when its customer is gone.
  Json esperado = Json::parse(R"([
  {"numero_doc":"FT 2019/1","estado":"A","entidade_id":0,"total_bruto":10000,"valor_pendente":0,"hash":"ASSINADO"},
  {"numero_doc":"FT 2019/2","estado":"N","entidade_id":0,"total_bruto":4000,"valor_pendente":0,"hash":"ASSINADO"},
  {"numero_doc":"FT 2019/3","estado":"N","entidade_id":1,"total_bruto":1000,"valor_pendente":0,"hash":"ASSINADO"},
  {"numero_doc":"VFT A/1","estado":"N","entidade_id":0,"total_bruto":2500,"valor_pendente":0,"hash":"ASSINADO"},
  {"numero_doc":"FT 2019/4","estado":"N","entidade_id":0,"total_bruto":500,"valor_pendente":0,"hash":"ASSINADO"}])");
  for (int i : {0, 1, 4}) esperado[i]["entidade_id"] = c12;
  // The purchase keeps its link even though the supplier left the source, unlike the sale whose
  // customer is gone.
  esperado[3]["entidade_id"] = f3;
  // The filter on importado keeps the receipt RC A/1 out of the comparison. The same query serves
  // again after the next run.
  const char* consulta =
      "SELECT numero_doc, estado, entidade_id, total_bruto, valor_pendente, hash FROM documentos WHERE importado = 1 "
      "ORDER BY id";
  EXPECT_EQ(ler(consulta), esperado);
  // The cancellation a re-import brings is still an event for the webhooks.
  EXPECT_EQ(ler("SELECT count(*) AS n FROM api_eventos WHERE tipo = 'documento.anulado'")[0]["n"], 1);

  // Back to valid in the source, with new totals: the cancelled history
  // becomes valid again and owes what the source says; the settled one
  // keeps its amount.
  documentos()[0].erase("anulado");
  // The key is in lower case because rows hold their column names that way, whatever the case
  // passed to linha_origem. "ValTotal" would add a second entry here and leave the old total in
  // place.
  documentos()[0]["valtotal"] = 120.0;
  documentos()[1]["valtotal"] = 45.0;
  r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Documentos já importados corrigidos"), 2);
  // Builds on the earlier expectation, so the fields not touched here are checked to have stayed
  // the same.
  esperado[0]["estado"] = "N";
  esperado[0]["total_bruto"] = 12000;
  // The amount owed returns to the 100.00 of tbContasCorrente, not to the new total of 120.00.
  esperado[0]["valor_pendente"] = 10000;
  // The settled document takes its new total of 45.00, but its amount owed stays 0: the receipt
  // protects that field and not the whole row.
  esperado[1]["total_bruto"] = 4500;
  EXPECT_EQ(ler(consulta), esperado);
  // Nothing changes the third time.
  r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Documentos já importados corrigidos"), std::nullopt);
}

// Covers the two reasons for leaving a numbered document out: its number is already used by a
// document issued here, or neither its type id nor its first word gives a known type.
TEST_F(ImportarDocumentos, NumerosJaEmitidosETiposDesconhecidosSaoAvisados) {
  auto c = loja.pool().obter();
  // These are documents of this system, with a total of 100 cents. The source rows carry 999.0, so
  // an overwrite would be visible. Their series is "A", unlike the one an import derives, so the
  // clash is on numero_doc.
  for (int i = 1; i <= 7; ++i)
    c.executar(
        "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_id, "
        "entidade_nome, entidade_nif, utilizador_id, total) VALUES ('FT', 'A', ?, ?, '2025-03-07', "
        "'2025-03-07T10:00:00', 1, 'Consumidor Final', '999999999', 1, 100)",
        {i, "FT 2019/" + std::to_string(i)});
  // Goes one further than the loop above: numbers 1 to 7 collide and FT 2019/8 is free to be
  // imported.
  for (int i = 1; i <= 8; ++i)
    documentos().push_back(linha_origem(
        {{"RefDocumento", "FT 2019/" + std::to_string(i)}, {"IdTipoDocumento", int64_t(1)}, {"ValTotal", 999.0}}));
  // Type 30 is not mapped, so the number's first word decides. The tab in "Inv\t9" ends a word
  // just as a space does, and the two XYZ rows must give a single name in the warning.
  for (const char* numero : {"XYZ 1/2", "abc", "XYZ 1/3", "Inv\t9"})
    documentos().push_back(linha_origem({{"RefDocumento", texto_doc(numero)}, {"IdTipoDocumento", int64_t(30)}}));

  Json r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Documentos (histórico)"), 1);
  // Stops the test before the indexing below if a warning is absent; further warnings are allowed.
  ASSERT_GE(r["avisos"].size(), 2u);
  // The count covers the seven collisions, but the examples end at the fifth so that the message
  // stays short.
  EXPECT_EQ(r["avisos"][0],
            "7 documento(s) do DORUNA têm o mesmo número que documentos já emitidos no Mercalo e não foram importados "
            "(ex.: FT 2019/1, FT 2019/2, FT 2019/3, FT 2019/4, FT 2019/5).");
  // Names are listed once and in byte order, which puts capitals before small letters: "XYZ" comes
  // before "abc".
  EXPECT_EQ(r["avisos"][1], "Documentos ignorados por tipo desconhecido: Inv, XYZ, abc");
  // This system's own documents are left as they were.
  EXPECT_EQ(ler("SELECT count(*) AS n FROM documentos WHERE importado = 0 AND total = 100")[0]["n"], 7);
  EXPECT_EQ(ler("SELECT numero_doc FROM documentos WHERE importado = 1"), Json::parse(R"([{"numero_doc":"FT 2019/8"}])"));

  // Fewer than five collisions list them all.
  documentos().resize(2);
  r = importar();
  // The whole list is compared this time. The two rows left both have a known type, so the warning
  // about unknown types must be gone too.
  EXPECT_EQ(r["avisos"], Json({"2 documento(s) do DORUNA têm o mesmo número que documentos já emitidos no Mercalo e "
                               "não foram importados (ex.: FT 2019/1, FT 2019/2)."}));
}

}  // namespace
}  // namespace mercalo::importacao
