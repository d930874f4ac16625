// What one issue stores: the answer is the document as a fresh read finds it,
// each row is written once, and the look-ups by columns most documents leave
// empty, or by the audit's action, still go through their indexes. The
// answer is written as text straight from its statements: it must be, byte
// for byte, json_compacto of the same answer built as a tree from its rows.
#include <gtest/gtest.h>

#include <algorithm>

#include "apoio/emissao_de_teste.h"
#include "agt/chaves.h"
#include "core/json_texto.h"
#include "db/config.h"
#include "rpc/despacho.h"
#include "services/catalogo/fidelizacao_pontos.h"
#include "services/documentos/emissao/tipo_documento.h"
#include "services/documentos/obter.h"
#include "services/documentos/parametros.h"

namespace mercalo {
namespace {

using teste::LojaDeEmissao;
using L = LojaDeEmissao;

// The whole answer of documentos.obter built as a tree from its rows, each
// row read as linha()/linhas() give it.
Json documento_lido_em_arvore(db::Executor& c, int64_t id) {
  // The row is dereferenced without a check, so the id has to belong to a stored document.
  Json doc = *c.linha(servicos::kDocumentoSql, {id});
  // Turns a column that holds JSON as text into the value itself. A null is left alone, and a text
  // that does not parse stays a text, since parsing is asked not to throw.
  const auto guardado = [](Json& v) {
    if (!v.is_string()) return;
    Json t = Json::parse(v.get<std::string>(), nullptr, false);
    if (!t.is_discarded()) v = std::move(t);
  };
  guardado(doc["transporte"]);
  Json r = {
      {"linhas", c.linhas("SELECT * FROM documento_linhas WHERE documento_id = ? ORDER BY linha", {id})},
      {"pagamentos", c.linhas("SELECT p.modo_codigo, m.descricao, p.valor, p.moeda, p.valor_moeda, p.cambio "
                              "FROM documento_pagamentos p JOIN modos_pagamento m ON m.codigo = p.modo_codigo "
                              "WHERE p.documento_id = ?",
                              {id})},
      {"liquidacoes", c.linhas("SELECT r.valor, d.id, d.numero_doc, d.data_emissao, d.total FROM recibo_documentos r "
                               "JOIN documentos d ON d.id = r.documento_id WHERE r.recibo_id = ?",
                               {id})},
      {"recibos", c.linhas("SELECT r.valor, d.id, d.numero_doc, d.tipo_codigo, t.descricao AS tipo_desc, "
                           "d.data_emissao, d.estado FROM recibo_documentos r JOIN documentos d ON d.id = r.recibo_id "
                           "JOIN tipos_documento t ON t.codigo = d.tipo_codigo WHERE r.documento_id = ? "
                           "ORDER BY d.data_emissao, d.id",
                           {id})},
      {"derivados", c.linhas("SELECT d.id, d.numero_doc, d.tipo_codigo, t.descricao AS tipo_desc, d.data_emissao, "
                             "d.total, d.estado FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo "
                             "WHERE d.doc_origem_id = ? ORDER BY d.data_hora, d.id",
                             {id})},
      {"retencoes", c.linhas("SELECT codigo, descricao, percentagem, base, valor FROM documento_retencoes "
                             "WHERE documento_id = ? ORDER BY id",
                             {id})},
      {"custos", c.linhas("SELECT c.*, t.descricao AS tipo_desc FROM documento_custos c JOIN tipos_custo t "
                          "ON t.codigo = c.tipo WHERE c.documento_id = ? ORDER BY c.id",
                          {id})},
      {"resumo_iva", c.linhas("SELECT taxa_iva_pct AS taxa, motivo_isencao, SUM(valor_liquido) AS base, "
                              "SUM(valor_iva) AS iva FROM documento_linhas WHERE documento_id = ? "
                              "GROUP BY taxa_iva_pct, motivo_isencao ORDER BY taxa_iva_pct DESC",
                              {id})},
  };
  // Without a company row this is a JSON null, and the certificate keys are then not added: the
  // answer carries a null empresa, not an object half filled.
  Json empresa = c.linha("SELECT * FROM empresa WHERE id = 1").value_or(nullptr);
  if (!empresa.is_null()) {
    guardado(empresa["bancos"]);
    empresa["certificado"] = agt::ler_numero_certificado(c);
    // A setting that does not exist still gives the key, with null as its value, because a missing
    // key would change the text being compared.
    const auto anterior = db::ler_config(c, "agt.certificado_anterior");
    empresa["certificado_anterior"] = anterior ? Json(*anterior) : Json(nullptr);
  }
  r["empresa"] = std::move(empresa);
  // Three conditions have to hold together: electronic invoicing on, a document not imported, and
  // a type that takes part in it. Failing one of them makes fe null. They are evaluated at reading
  // time, so the same document can answer differently after the setting changes.
  const bool por_fe = db::ler_config(c, "fe.ativo") == "1" && doc["importado"] == 0 &&
                      emissao::tipo_de_facturacao_electronica(doc["tipo_codigo"].get<std::string>());
  // A document with no sending row yet reads as PENDENTE, and a missing company gives an empty nif
  // rather than null.
  r["fe"] = por_fe ? Json{{"estado", c.texto("SELECT estado FROM fe_envios WHERE documento_id = ?", {id})
                                         .value_or("PENDENTE")},
                          {"nif", c.texto("SELECT nif FROM empresa WHERE id = 1").value_or("")}}
                   : Json(nullptr);
  // The options are shared with other readers, and precos_com_iva is not part of this answer, so
  // it has to go before the texts are compared.
  Json opcoes = servicos::ler_opcoes_documento(c);
  opcoes.erase("precos_com_iva");
  r["opcoes"] = std::move(opcoes);
  // Points spent are stored as negative movements and negated here to read as positive. The GROUP
  // BY also decides the empty case: without movements there is no group and so no row, where a
  // bare SUM would still have given one.
  auto pontos = c.linha(
      "SELECT entidade_id, COALESCE(SUM(CASE WHEN tipo IN ('GANHO', 'DEVOLUCAO') THEN pontos END), 0) AS ganhos, "
      "COALESCE(SUM(CASE WHEN tipo IN ('RESGATE', 'ESTORNO') THEN -pontos END), 0) AS gastos "
      "FROM fidelizacao_movimentos WHERE documento_id = ? AND tipo <> 'ANULACAO' GROUP BY entidade_id",
      {id});
  // ganhos and gastos belong to this document, while saldo is the balance of the customer over all
  // documents. No movements at all makes the whole block null.
  r["fidelizacao"] =
      pontos ? Json{{"ganhos", (*pontos)["ganhos"]},
                    {"gastos", (*pontos)["gastos"]},
                    {"saldo", servicos::saldo_pontos(c, (*pontos)["entidade_id"].get<int64_t>())}}
             : Json(nullptr);
  // Moved in only at the end, because the fe block above still reads importado and tipo_codigo
  // from doc.
  r["documento"] = std::move(doc);
  return r;
}

// Two answers' texts equal byte for byte; a difference shows where it starts
// (the whole text holds a 200 KB logo).
::testing::AssertionResult mesmo_texto(const std::string& obtido, const std::string& esperado) {
  if (obtido == esperado) return ::testing::AssertionSuccess();
  // Both ends are given, so texts of different lengths are safe to walk: when one is the start of
  // the other, the mismatch lies at the end of the shorter.
  const auto [a, b] = std::mismatch(obtido.begin(), obtido.end(), esperado.begin(), esperado.end());
  // At most 80 bytes are shown before the difference. The minimum keeps the unsigned subtraction
  // from wrapping when the texts part early: at byte 12 the piece starts at 0, not below it.
  const size_t em = size_t(a - obtido.begin()), antes = std::min<size_t>(em, 80);
  return ::testing::AssertionFailure() << "diferem no byte " << em << ":\n  obtido:   "
                                       << obtido.substr(em - antes, antes + 80) << "\n  esperado: "
                                       << esperado.substr(em - antes, antes + 80);
}

class EmissaoGravacao : public ::testing::Test {
 protected:
  LojaDeEmissao loja;

  // Gives -1 when the query yields no value, which no expected count can equal.
  int64_t contar(const std::string& sql, const std::vector<db::Parametro>& ps) {
    return loja.pool().obter().inteiro(sql, ps).value_or(-1);
  }
  // The answer's text as the doors send it.
  std::string texto(const std::string& metodo, const Json& params) {
    // Takes the text before anything parses it. Going through a value and writing it out again
    // would hide differences in spacing, key order or number format.
    return rpc::executar_rpc_resposta(loja.estado(), metodo, params).texto();
  }
  // Reads with a connection of its own from the pool, so it sees what the issue left stored and
  // not a result kept by the call.
  std::string em_arvore(int64_t id) {
    auto c = loja.pool().obter();
    return json_compacto(documento_lido_em_arvore(c, id));
  }
};

TEST_F(EmissaoGravacao, RespostaEOQueFicouGuardadoComCadaLinhaUmaVez) {
  {
    // A company with its logo and bank list, loyalty points and a dollar rate that is not whole.
    auto c = loja.pool().obter();
    // The quotes in the name have to be escaped in the answer, and the spaces inside the stored
    // bank list have to disappear, since the list is sent as a value in compact form and not
    // copied as it was stored.
    c.executar("INSERT INTO empresa (id, nome, nif, bancos, logo) VALUES (1, 'Loja \"Boa\"', '5417000000', ?, ?)",
               {R"([ {"banco": "BAI", "iban": "AO06 0040"} ])", "data:image/png;base64," + std::string(200'000, 'A')});
    c.executar("INSERT INTO config (chave, valor) VALUES ('fidelizacao', "
               "'{\"ativa\":true,\"compra_por_ponto\":100,\"valor_ponto\":10,\"minimo_resgate\":1}')");
    c.executar("UPDATE moedas SET cambio = 912.5 WHERE codigo = 'USD'");
  }
  // Three of arroz with 10 % off come to 3 × 900 + 14 % = 3078, which leaves 2280 of the 5358 paid
  // for the feijao.
  const Json fr = {{"tipo", "FR"},
                   {"linhas", {L::linha(loja.arroz, 3, 10), L::linha(loja.feijao, 1)}},
                   {"pagamentos", {L::pagamento("NU", 5358)}}};
  // Issued once before the loop because the credit note among the cases needs the id of an
  // existing document. The loop then issues the same request again as its first case, so the two
  // are different documents.
  const int64_t fr_id = loja.emitir(fr)["documento"]["id"];
  // The cases vary what shapes the text: a real number that keeps its .0, a date, quotes inside
  // nested transport data, a rate in the payment and another in the document itself. The GT moves
  // no stock. The transport keys come out in alphabetical order, not in the order they were sent.
  struct {
    Json pedido;
    int64_t linhas, pagamentos, movimentos_stock;
    std::string mostra;  // a piece of the answer's text that shows the case's shape
  } casos[] = {
      {fr, 2, 1, 2, R"("desconto_pct":10.0)"},
      {{{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.feijao, 2)}}}, 1, 0, 1, ""},
      {{{"tipo", "NC"}, {"doc_origem_id", fr_id}, {"motivo", "Devolução"}, {"linhas", {L::linha(loja.arroz, 1)}}},
       1, 0, 1, ""},
      {{{"tipo", "FT"},
        {"entidade_id", loja.cliente},
        {"data_vencimento", "2025-04-30"},
        {"linhas", {L::linha(loja.arroz, 2.5), L::linha(loja.feijao, 0.1)}}},
       2, 0, 2, R"("data_vencimento":"2025-04-30")"},
      {{{"tipo", "GT"},
        {"entidade_id", loja.cliente},
        {"transporte", {{"viatura", "LD-12-34-AB"}, {"motorista", "Zé \"Manel\""}, {"peso", 12.5}}},
        {"linhas", {L::linha(loja.arroz, 1)}}},
       1, 0, 0, R"("transporte":{"motorista":"Zé \"Manel\"","peso":12.5,"viatura":"LD-12-34-AB"})"},
      {{{"tipo", "FR"},
        {"entidade_id", loja.cliente},
        {"linhas", {L::linha(loja.feijao, 1.1)}},
        {"pagamentos", {{{"modo", "NU"}, {"valor", 0}, {"moeda", "USD"}, {"valor_moeda", 300}}}}},
       1, 1, 1, R"("cambio":912.5)"},
      {{{"tipo", "FT"},
        {"entidade_id", loja.cliente},
        {"moeda", "USD"},
        {"cambio", 912.25},
        {"linhas", {{{"artigo_id", loja.arroz}, {"quantidade", 1}, {"preco_unitario", 100}}}}},
       1, 0, 1, R"("cambio":912.25)"},
  };
  // Kept in the order of the cases, because the second reading below picks documents by position.
  std::vector<int64_t> ids;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.pedido.dump());
    const std::string texto_emitido = texto("documentos.emitir", c.pedido);
    const Json r = ler_json(texto_emitido);
    const int64_t id = r["documento"]["id"];
    ids.push_back(id);
    // First compared as values, which points to the wrong field when it fails. The two checks
    // after it compare bytes: the issue's text with the tree, then a fresh read with the issue's
    // text.
    EXPECT_EQ(r, loja.chamar("documentos.obter", {{"id", id}}));
    EXPECT_TRUE(mesmo_texto(texto_emitido, em_arvore(id)));
    EXPECT_TRUE(mesmo_texto(texto("documentos.obter", {{"id", id}}), texto_emitido));
    // A case with an empty mostra passes by itself, since an empty text is found at the start of
    // any other.
    EXPECT_NE(texto_emitido.find(c.mostra), std::string::npos) << c.mostra;
    EXPECT_EQ(contar("SELECT COUNT(*) FROM documento_linhas WHERE documento_id = ?", {id}), c.linhas);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM documento_pagamentos WHERE documento_id = ?", {id}), c.pagamentos);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM movimentos_stock WHERE documento_id = ?", {id}), c.movimentos_stock);
    // Exactly one audit row may carry this number: none would leave the issue without a trace, and
    // two would mean it was recorded twice.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM auditoria WHERE acao = 'EMITIR' AND detalhe = ?",
                     {r["documento"]["numero_doc"].get<std::string>()}),
              1);
  }
  // Covers the audit rows of the whole test, not only those of the issues: a row without its selo
  // would be counted here.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM auditoria WHERE selo IS NULL", {}), 0);
  // Read again once electronic invoicing is on, one document already sent.
  {
    auto c = loja.pool().obter();
    // An UPDATE creates nothing, so this relies on the setting's row being there already; the
    // check of fe further down would fail if it were not. Only the first document gets a sending
    // row, so the others also cover the default state.
    c.executar("UPDATE config SET valor = '1' WHERE chave = 'fe.ativo'");
    c.executar("INSERT INTO fe_envios (documento_id, estado) VALUES (?, 'ACEITE')", {ids[0]});
  }
  // The documents were issued while the setting was off, and their texts must still match the tree
  // under the new one. This is where an fe fixed at the time of issue would show.
  for (int64_t id : ids) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(mesmo_texto(texto("documentos.obter", {{"id", id}}), em_arvore(id)));
  }
  const Json lido = loja.chamar("documentos.obter", {{"id", ids[0]}});
  EXPECT_EQ(lido["fe"], Json({{"estado", "ACEITE"}, {"nif", "5417000000"}}));
  EXPECT_EQ(lido["empresa"]["bancos"], Json::parse(R"([{"banco":"BAI","iban":"AO06 0040"}])"));
  // Uses the second document because it names a customer; the first was sold to nobody in
  // particular, so it has no points balance to show.
  EXPECT_EQ(loja.chamar("documentos.obter", {{"id", ids[1]}})["fidelizacao"]["saldo"].get<int64_t>() > 0, true);
}

// The answer skips the reads whose result the issue already knows: those it
// does make (settlements, withholdings, extra costs, points) must still match.
TEST_F(EmissaoGravacao, RespostaDeQuemLiquidaRetemOuTemCustosEOQueFicouGuardado) {
  const int64_t fornecedor =
      loja.pool().obter().inserir("INSERT INTO entidades (tipo, nome, nif) VALUES ('F', 'Grossista', '5000000009')");
  // One hundred of arroz at 1140 each give the 114 000 that the receipt below settles in full.
  const int64_t ft_id =
      loja.emitir({{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.arroz, 100)}}})
          ["documento"]["id"];
  // The receipt's cash is short of the settled amount by what is withheld: 114 000 - 107 500 =
  // 6500, which is 6.5 % of the 100 000 before tax. The purchase brings the extra cost, the other
  // list that most issues leave empty.
  const Json pedidos[] = {
      {{"tipo", "RC"},
       {"entidade_id", loja.cliente},
       {"liquidar", {{{"documento_id", ft_id}, {"valor", 114000}}}},
       {"retencoes", {{{"codigo", "II"}}}},
       {"pagamentos", {L::pagamento("NU", 107500)}}},
      {{"tipo", "FC"},
       {"entidade_id", fornecedor},
       {"doc_externo", "AB12"},
       {"linhas", {{{"artigo_id", loja.arroz}, {"quantidade", 10}, {"preco_unitario", 900}}}},
       {"custos", {{{"tipo", "FRETE"}, {"valor", 1000}}}}},
  };
  for (const auto& pedido : pedidos) {
    SCOPED_TRACE(pedido.dump());
    const std::string texto_emitido = texto("documentos.emitir", pedido);
    const Json r = ler_json(texto_emitido);
    EXPECT_EQ(r, loja.chamar("documentos.obter", {{"id", r["documento"]["id"]}}));
    EXPECT_TRUE(mesmo_texto(texto_emitido, em_arvore(r["documento"]["id"])));
    // Guards against comparing empty lists with each other: the receipt must show one settlement
    // and one withholding, the purchase its single cost.
    EXPECT_EQ(r["liquidacoes"].size() + r["retencoes"].size() + r["custos"].size(), pedido.contains("custos") ? 1u : 2u);
  }
}

// Transport data as deep as an integration call may send it sits one level
// deeper in the answer: callers that take the answer as a value still read it.
TEST_F(EmissaoGravacao, RespostaComTransporteProfundoLidaComoValor) {
  Json carga = "fundo";
  // Starting at 2 leaves room for the two objects around the arrays, transporte and the call's
  // body, so the request reaches the limit exactly. In the answer transporte lies inside
  // documento, inside the answer, which is one level more. Json::array is spelt out because a
  // single value in braces may be taken as a copy instead of a list.
  for (size_t i = 2; i < kProfundidadeJsonMaxima; ++i) carga = Json::array({carga});
  const Json transporte = {{"carga", carga}};  // the most levels a call's body may hold beneath it
  const Json r = loja.emitir({{"tipo", "GT"},
                              {"entidade_id", loja.cliente},
                              {"transporte", transporte},
                              {"linhas", {L::linha(loja.arroz, 1)}}});
  // Stops here if the answer could not be read back as a value, since indexing it below would then
  // make no sense.
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["documento"]["transporte"], transporte);
  EXPECT_EQ(loja.chamar("documentos.obter", {{"id", r["documento"]["id"]}}), r);
}

TEST_F(EmissaoGravacao, ProcurasPorColunasPoucoPreenchidasUsamOIndice) {
  // This sale and the credit note made from it give the origin look-up one row to find, and give
  // the audit one issue with a known number.
  const Json fr =
      loja.emitir({{"tipo", "FR"}, {"linhas", {L::linha(loja.arroz, 1)}}, {"pagamentos", {L::pagamento("NU", 1140)}}})
          ["documento"];
  const int64_t fr_id = fr["id"];
  const int64_t nc_id = loja.emitir({{"tipo", "NC"},
                                     {"doc_origem_id", fr_id},
                                     {"motivo", "Devolução"},
                                     {"linhas", {L::linha(loja.arroz, 1)}}})["documento"]["id"];
  auto c = loja.pool().obter();
  // A row that is not an issue, so the look-ups by record and by another action each have exactly
  // one match.
  c.executar("INSERT INTO auditoria (acao, entidade, registo_id) VALUES ('ALTERAR', 'artigos', '7')");
  // Each query is checked twice, for the index it uses and for what it finds. The two look-ups
  // expecting -1 search columns that these documents leave empty. The text in brackets after
  // idx_auditoria_acao matters: it shows that both columns narrow the search, where acao alone
  // would still walk through all the issues.
  struct {
    std::string sql;
    db::Parametro valor;
    const char* indice;
    int64_t achado;  // the first column of the first row, or -1 for none
  } casos[] = {
      {"SELECT id FROM documentos WHERE doc_origem_id = ?", fr_id, "idx_docs_origem", nc_id},
      {"SELECT id FROM documentos WHERE api_chave_id = ?", int64_t(1), "idx_docs_api_chave", -1},
      {"SELECT id FROM documentos WHERE vendedor_id = ?", int64_t(1), "idx_doc_vendedor", -1},
      {"SELECT COUNT(*) FROM auditoria WHERE entidade = ? AND registo_id = '7'", "artigos", "idx_auditoria_ficha", 1},
      // The signed documents' guards look their issue up by action and number.
      {"SELECT COUNT(*) FROM auditoria WHERE acao = 'EMITIR' AND detalhe = ?", fr["numero_doc"].get<std::string>(),
       "idx_auditoria_acao (acao=? AND detalhe=?)", 1},
      {"SELECT COUNT(*) FROM auditoria WHERE acao = ?", "ALTERAR", "idx_auditoria_acao (acao=?)", 1},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.sql);
    std::string plano;
    // Column 3 of this SQLite statement holds the readable description of a step. The steps are
    // joined because a plan may have several, and the index can be named in any of them.
    auto q = c.consultar("EXPLAIN QUERY PLAN " + k.sql, {k.valor});
    while (q.passo()) plano += q.texto(3) + "\n";
    EXPECT_NE(plano.find(k.indice), std::string::npos) << plano;
    // Runs the query for real, as a plan that names the index says nothing about the rows it
    // returns.
    EXPECT_EQ(c.inteiro(k.sql, {k.valor}).value_or(-1), k.achado);
  }
}

// Each line's article is read once, family included: a family's quantity
// promotion counts the lines of that family together and leaves the others.
TEST_F(EmissaoGravacao, PromocaoDaFamiliaContaAsLinhasDaFamilia) {
  auto c = loja.pool().obter();
  const int64_t familia = c.inserir("INSERT INTO familias (descricao) VALUES ('Mercearia')");
  // Only feijao joins the family; arroz stays outside, so its line must neither count nor gain the
  // discount.
  c.executar("UPDATE artigos SET familia_id = ? WHERE id = ?", {familia, loja.feijao});
  loja.chamar("promocoes.regraGuardar", {{"descricao", "Família"},
                                         {"tipo", "QUANTIDADE"},
                                         {"familia_id", familia},
                                         {"quantidade_min", 3},
                                         {"desconto_pct", 10}});
  // The sale has 5 of arroz in both cases. With 2 of feijao the family is one short of the minimum
  // of 3; were the arroz counted as well, 2 + 5 = 7 would reach it and the discount would wrongly
  // appear.
  struct {
    double feijao;
    double desconto;
  } casos[] = {{3, 10}, {2, 0}};
  for (const auto& k : casos) {
    SCOPED_TRACE(k.feijao);
    const Json linhas = loja.emitir({{"tipo", "FR"},
                                     {"linhas", {L::linha(loja.feijao, k.feijao), L::linha(loja.arroz, 5)}},
                                     {"pagamentos", {L::pagamento("NU", 100000)}}})["linhas"];
    EXPECT_EQ(linhas[0]["desconto_pct"], k.desconto);
    EXPECT_EQ(linhas[1]["desconto_pct"], 0);
  }
}

}  // namespace
}  // namespace mercalo
