// documentos.listar, documentos.creditavel and documentos.auxiliares.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <tuple>

#include "apoio/emissao_de_teste.h"
#include "apoio/importacao_aberta_de_teste.h"
#include "services/documentos/listar.h"

namespace mercalo {
namespace {

using teste::LojaDeEmissao;
using L = LojaDeEmissao;

// Plain unsigned rows, `n` of them, dated one second apart from `inicio`.
void inserir_documentos_simples(LojaDeEmissao& loja, int n, int64_t armazem) {
  // The recursive query counts from 1 to n, so one statement inserts them all; since the 1 is
  // produced before the limit is tested, n below 1 still gives one row. The warehouse number also
  // names the series: shop 2 gets PP X2/1, PP X2/2, so numbers from different shops cannot
  // collide.
  loja.pool().obter().executar(
      "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < ?1) "
      "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
      "entidade_nif, utilizador_id, armazem_id) SELECT 'PP', 'X' || ?2, i, 'PP X' || ?2 || '/' || i, '2024-03-01', "
      "datetime('2024-03-01 08:00:00', '+' || i || ' seconds'), 'Consumidor final', '999999999', 1, ?2 FROM s",
      {n, armazem});
}

// Keeps the order of the list, so comparing the result with expected numbers checks both which
// documents came back and their order.
std::vector<std::string> numeros(const Json& lista) {
  std::vector<std::string> r;
  for (const auto& d : lista) r.push_back(d["numero_doc"]);
  return r;
}

TEST(ListaDocumentos, LimitePorOmissaoOrdemEFiltros) {
  LojaDeEmissao loja;
  // Three rows more than the default limit of 1000, so the cut shows. Row i is stamped 08:00:00
  // plus i seconds, which makes the highest number the newest.
  inserir_documentos_simples(loja, 1003, 1);
  Json todos = loja.chamar("documentos.listar", nullptr);
  ASSERT_EQ(todos.size(), 1000u);
  EXPECT_EQ(todos[0]["numero_doc"], "PP X1/1003");
  // Newest first, position p holds number 1003 - p: position 0 is 1003 and position 999 is 4.
  // Numbers 3, 2 and 1 are the ones left out.
  EXPECT_EQ(todos[999]["numero_doc"], "PP X1/4");
  EXPECT_EQ(todos[0]["utilizador"], "Administrador");
  EXPECT_EQ(todos[0]["tipo_desc"], *loja.pool().obter().texto("SELECT descricao FROM tipos_documento WHERE codigo = 'PP'"));
  // Pins the number of fields in a row, so adding or dropping a column in the list must be matched
  // here.
  EXPECT_EQ(todos[0].size(), 22u);
  EXPECT_EQ(loja.chamar("documentos.listar", {{"limite", 200}}).size(), 200u);
  // A limit of -1 means no limit, which the later tests rely on to read a whole list.
  EXPECT_EQ(loja.chamar("documentos.listar", {{"limite", -1}}).size(), 1003u);

  // The one document here that goes through real issuing. It has a registered customer and a later
  // date than the plain rows, and cancelling it gives it state A, so the filters below can single
  // it out.
  const int64_t ft = loja.emitir({{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.arroz, 1)}}})
                         ["documento"]["id"];
  loja.chamar("documentos.anular", {{"id", ft}, {"motivo", "Engano no cliente"}});
  struct Caso {
    Json filtro;
    std::vector<std::string> esperados;
  };
  // The search text matches inside a field, ignoring case and surrounding spaces. For example
  // "x1/100" matches PP X1/100 and PP X1/1000 to 1003, five rows, and the limit of 3 keeps the
  // newest three. Both date bounds are inclusive: the same day as start and end still finds that
  // day's rows.
  const Caso casos[] = {
      {{{"estado", "A"}}, {"FT 2025/1"}},
      {{{"q", "  bom "}, {"limite", 5}}, {"FT 2025/1"}},
      {{{"q", "5000000001"}}, {"FT 2025/1"}},
      {{{"q", "x1/100"}, {"limite", 3}}, {"PP X1/1003", "PP X1/1002", "PP X1/1001"}},
      {{{"entidade_id", loja.cliente}, {"classe", "VENDA"}, {"grupo", "VENDAS"}}, {"FT 2025/1"}},
      {{{"tipo", "PP"}, {"de", "2024-03-01"}, {"ate", "2024-03-01"}, {"limite", 1}}, {"PP X1/1003"}},
      {{{"tipo", "FT"}, {"ate", "2024-12-31"}}, {}},
  };
  for (const auto& c : casos) EXPECT_EQ(numeros(loja.chamar("documentos.listar", c.filtro)), c.esperados) << c.filtro;
  // Blank text filters filter nothing.
  EXPECT_EQ(loja.chamar("documentos.listar", {{"q", "   "}, {"tipo", ""}, {"limite", -1}}).size(), 1004u);
}

TEST(ListaDocumentos, UtilizadorDeUmaLojaSoVeOsDessaLoja) {
  LojaDeEmissao loja;
  auto c = loja.pool().obter();
  // The shops must have their own rows here before documents are placed in them.
  c.executar("INSERT INTO armazens (id, nome) VALUES (2, 'Loja 2'), (3, 'Loja 3')");
  inserir_documentos_simples(loja, 2, 2);
  inserir_documentos_simples(loja, 3, 3);
  // Leaves one document with no shop at all. A session without a shop still lists it, giving 2 + 3
  // = 5 rows, while the session of shop 2 below does not.
  c.executar("UPDATE documentos SET armazem_id = NULL WHERE numero_doc = 'PP X3/1'");
  EXPECT_EQ(loja.chamar("documentos.listar", nullptr).size(), 5u);  // no shop: sees all

  // The session is a copy: changing its shop has no effect until definir_sessao stores it in the
  // state, after which the calls made through loja run under shop 2.
  Sessao s = loja.entrar_como_admin();
  s.armazem_id = 2;
  definir_sessao(loja.estado(), s);
  EXPECT_EQ(numeros(loja.chamar("documentos.listar", nullptr)), (std::vector<std::string>{"PP X2/2", "PP X2/1"}));
  // Three documents carry X3 in their number, yet none is found: the search narrows what the shop
  // rule allows and cannot widen it.
  EXPECT_EQ(loja.chamar("documentos.listar", {{"q", "X3"}}).size(), 0u);
}

// Imported rows of three types, three to a second (equal times), every
// seventh cancelled, total i × 100: FT P/i, NC P/i or PP P/i.
void inserir_documentos_variados(LojaDeEmissao& loja, int n) {
  // Row 150 as an example: 150 % 3 = 0 makes it an FT, 150 / 60 = 2 dates it 2024-03-03, 150 / 3 =
  // 50 puts it at 08:00:50, and its total is 15000. Integer division gives rows 150, 151 and 152
  // the same time. As 60 is a multiple of 3, such a group never straddles two days.
  auto c = loja.pool().obter();
  // The import is opened on the same connection before the rows go in, as they are written with
  // importado 1 and an empty hash.
  teste::abrir_importacao_de_teste(c);
  c.executar(
      "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < ?1) "
      "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
      "entidade_nif, utilizador_id, armazem_id, total_liquido, total, estado, hash, importado, origem) "
      "SELECT tipo, 'P', i, tipo || ' P/' || i, date('2024-03-01', '+' || (i / 60) || ' days'), "
      "datetime('2024-03-01 08:00:00', '+' || (i / 60) || ' days', '+' || (i / 3) || ' seconds'), 'Cliente ' || i, "
      "'999999999', 1, 1, i * 100, i * 100, CASE WHEN i % 7 = 0 THEN 'A' ELSE 'N' END, '', 1, 'I' "
      "FROM (SELECT i, CASE i % 3 WHEN 0 THEN 'FT' WHEN 1 THEN 'NC' ELSE 'PP' END AS tipo FROM s)",
      {n});
}

// Compares lists by id rather than by time, since up to three rows share a time and only the id
// tells them apart.
std::vector<int64_t> ids_da_lista(const Json& lista) {
  std::vector<int64_t> r;
  for (const auto& d : lista) r.push_back(d["id"]);
  return r;
}

// The same filter is read twice, once whole and once as a page of 25 with a summary, and the
// summary has to agree with the whole list. The four filters find 240, 134, 111 and 400 rows.
TEST(ListaDocumentos, ResumoContaESomaOFiltroInteiroENaoSoAPagina) {
  LojaDeEmissao loja;
  inserir_documentos_variados(loja, 400);
  for (Json filtro : {Json{{"de", "2024-03-02"}, {"ate", "2024-03-05"}}, Json{{"tipo", "NC"}}, Json{{"q", "P/1"}},
                      Json::object()}) {
    Json inteira = filtro;
    inteira["limite"] = -1;
    const Json todos = loja.chamar("documentos.listar", inteira);
    // The whole list must be clearly longer than the page of 25, or a summary that counted just
    // the page could pass.
    ASSERT_GT(todos.size(), 30u) << filtro;
    // Expected per type, class and state, summed here from the whole list.
    std::map<std::tuple<std::string, std::string, std::string>, std::pair<int64_t, int64_t>> esperados;
    for (const auto& d : todos) {
      // A key seen for the first time gets a pair of zeros from the map, so counting and adding
      // need no separate first step.
      auto& [quantos, total] = esperados[{d["tipo_codigo"], d["classe"], d["estado"]}];
      ++quantos;
      total += d["total"].get<int64_t>();
    }
    filtro["limite"] = 25;
    // Asking for the summary changes the shape of the answer: an object with linhas, quantos and
    // totais instead of a bare array of rows.
    filtro["resumo"] = true;
    const Json r = loja.chamar("documentos.listar", filtro);
    EXPECT_EQ(r["quantos"], todos.size()) << filtro;
    const std::vector<int64_t> primeiros = ids_da_lista(todos);
    EXPECT_EQ(ids_da_lista(r["linhas"]), std::vector<int64_t>(primeiros.begin(), primeiros.begin() + 25)) << filtro;
    std::map<std::tuple<std::string, std::string, std::string>, std::pair<int64_t, int64_t>> dados;
    // Each group is assigned, not added, so a group split over two rows of totais would keep just
    // the last one and fail to match the expected sums.
    for (const auto& t : r["totais"])
      dados[{t["tipo_codigo"], t["classe"], t["estado"]}] = {t["quantos"].get<int64_t>(), t["total"].get<int64_t>()};
    EXPECT_EQ(dados, esperados) << filtro;
  }
  // Nothing found: no rows, a count of zero and no totals.
  EXPECT_EQ(loja.chamar("documentos.listar", {{"q", "nenhum"}, {"resumo", true}}),
            Json::parse(R"({"linhas":[],"quantos":0,"totais":[]})"));
}

TEST(ListaDocumentos, PaginasSeguidasDaoAListaInteiraSemFalhasNemRepetidos) {
  LojaDeEmissao loja;
  inserir_documentos_variados(loja, 400);
  // Two documents of 2024-03-03 whose times fall outside the dates of the range (entered late, and early).
  loja.pool().obter().executar(
      "UPDATE documentos SET data_hora = CASE numero WHEN 150 THEN '2024-04-10 09:00:00' ELSE '2024-02-01 09:00:00' END "
      "WHERE numero IN (150, 160)");
  // These reach 150 and 160 in different ways: the whole list and the closed range hold both,
  // while the FT filter holds only 150, as 160 is an NC.
  for (Json filtro : {Json::object(), Json{{"tipo", "FT"}, {"de", "2024-03-03"}},
                      Json{{"de", "2024-03-02"}, {"ate", "2024-03-03"}}}) {
    Json inteira = filtro;
    inteira["limite"] = -1;
    // Read before this round issues anything, so it is the fixed list the pages must add up to.
    const Json lista = loja.chamar("documentos.listar", inteira);
    const std::vector<int64_t> todos = ids_da_lista(lista);
    filtro["limite"] = 30;
    filtro["resumo"] = true;
    // Only the first page asks for the summary, so its rows are under linhas. The key is erased
    // next, and later pages arrive as bare arrays.
    Json pagina = loja.chamar("documentos.listar", filtro)["linhas"];
    filtro.erase("resumo");
    std::vector<int64_t> juntas;
    bool emitido = false;
    // Allows one round more than there are full pages: 400 rows need 13 full pages and one of 10.
    // The bound also ends the loop if the key did not advance, and the comparison below then
    // fails.
    for (size_t paginas = 0; paginas <= todos.size() / 30; ++paginas) {
      const auto daqui = ids_da_lista(pagina);
      juntas.insert(juntas.end(), daqui.begin(), daqui.end());
      // A page shorter than the limit is the last one. When the list is an exact multiple of 30,
      // such as the 120 rows of the closed range, the last page is empty.
      if (daqui.size() < 30) break;
      // A document issued while the list is read is newer than every row: it does not shift the pages.
      if (!emitido) {
        loja.emitir({{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.arroz, 1)}}});
        emitido = true;
      }
      // The next page starts strictly after this pair. The time alone would not do, because a page
      // can end between rows of the same second; the id settles where to resume.
      filtro["apos"] = {{"data_hora", pagina.back()["data_hora"]}, {"id", daqui.back()}};
      pagina = loja.chamar("documentos.listar", filtro);
    }
    EXPECT_EQ(juntas, todos) << filtro;
    // The rest of the list in one call, after a row in the middle of it (of the whole list, a row sharing its time).
    filtro["apos"] = {{"data_hora", lista[30]["data_hora"]}, {"id", todos[30]}};
    // Starting after position 30 without a limit must give everything from position 31 on. The
    // document issued during this round is newer than the key and so stays out.
    filtro["limite"] = -1;
    EXPECT_EQ(ids_da_lista(loja.chamar("documentos.listar", filtro)), std::vector<int64_t>(todos.begin() + 31, todos.end()));
  }
}

// A page of a range of dates reads the documents in the list's order from the
// index of times, bounded by the range's times: no sort of every row of the
// range left after the page, wherever the page starts.
TEST(ListaDocumentos, PaginaDeUmIntervaloDeDatasSegueOIndiceDasHorasSemOrdenarOResto) {
  LojaDeEmissao loja;
  inserir_documentos_variados(loja, 400);
  Sessao s;
  // A missing date leaves that side of the range open; a missing apos asks for the first page.
  struct Caso {
    std::optional<std::string> de, ate;
    std::optional<int64_t> apos;
  };
  const Caso casos[] = {{"2024-03-01", "2024-03-31", std::nullopt},
                        {"2024-03-01", "2024-03-31", 200},
                        {"2024-03-02", std::nullopt, 100},
                        {std::nullopt, "2024-03-04", std::nullopt}};
  // The key of a page that ended on the document `id`.
  const auto chave = [&](int64_t id) {
    // The text result is dereferenced directly, so the id must belong to an existing document.
    return rpc::documentos::ChaveDocumento{*loja.pool().obter().texto("SELECT data_hora FROM documentos WHERE id = ?", {id}), id};
  };
  for (const auto& c : casos) {
    rpc::documentos::Filtro f;
    f.de = c.de;
    f.ate = c.ate;
    if (c.apos) f.apos = chave(*c.apos);
    f.limite = 200;
    const auto pagina = servicos::documentos_pagina_sql(s, f);
    // SQLite describes how it would run the statement instead of running it. The page's own SQL
    // and parameters are used, so the plan examined is that of the real query.
    auto q = loja.pool().obter().consultar("EXPLAIN QUERY PLAN " + pagina.sql, pagina.ps);
    // Column 3 of a query plan row is its readable detail; the details are joined so that each
    // check can search the whole plan.
    std::string plano;
    while (q.passo()) plano += q.texto(3) + "\n";
    const std::string onde = c.de.value_or("-") + " " + c.ate.value_or("-") + " " + std::to_string(c.apos.value_or(0));
    // Both bounds on data_hora are expected in every case, including those where the filter leaves
    // one side of the dates open.
    EXPECT_NE(plano.find("SEARCH d USING INDEX idx_docs_data_hora (data_hora>? AND data_hora<?)"), std::string::npos)
        << onde << "\n" << plano;
    // Each day's first or last time read from the index of dates and times alone.
    EXPECT_NE(plano.find("SEARCH e USING COVERING INDEX idx_docs_data (data_emissao=?)"), std::string::npos)
        << onde << "\n" << plano;
    // SQLite names a temporary B-tree in the plan when it has to sort rows itself, so its absence
    // shows the index already delivers the order.
    EXPECT_EQ(plano.find("TEMP B-TREE"), std::string::npos) << onde << "\n" << plano;
  }
}

TEST(ValorCreditavel, PorArtigoEmQuantidadeEValor) {
  LojaDeEmissao loja;
  // Rice is on two lines, 2 and 3 units, to show that lines of the same article are merged: 5
  // units at 1140 with VAT make 5700. With beans at 2280 the document totals 7980.
  Json ft = loja.emitir({{"tipo", "FT"},
                         {"entidade_id", loja.cliente},
                         {"linhas", {L::linha(loja.arroz, 2), L::linha(loja.arroz, 3), L::linha(loja.feijao, 1)}}});
  const int64_t id = ft["documento"]["id"];
  Json r = loja.chamar("documentos.creditavel", {{"id", id}});
  ASSERT_EQ(r["artigos"].size(), 2u);
  EXPECT_EQ(r["artigos"][0], Json::parse(R"({"artigo_id":)" + std::to_string(loja.arroz) + R"(,"descricao":"Arroz",
      "facturado":5.0,"creditado":0.0,"disponivel":5.0,"valor_facturado":5700,"valor_creditado":0,
      "valor_disponivel":5700})"));
  EXPECT_EQ(r["artigos"][1]["valor_facturado"], 2280);
  EXPECT_EQ(r["total"], 7980);
  EXPECT_EQ(r["disponivel"], 7980);

  // The credit note counts against the invoice through doc_origem_id. One unit of rice takes 1140,
  // leaving 4 units and 5700 - 1140 = 4560.
  const int64_t nc = loja.emitir({{"tipo", "NC"},
                                  {"doc_origem_id", id},
                                  {"entidade_id", loja.cliente},
                                  {"motivo", "Devolução"},
                                  {"linhas", {L::linha(loja.arroz, 1)}}})["documento"]["id"];
  r = loja.chamar("documentos.creditavel", {{"id", id}});
  EXPECT_EQ(r["artigos"][0]["creditado"], 1.0);
  EXPECT_EQ(r["artigos"][0]["disponivel"], 4.0);
  EXPECT_EQ(r["artigos"][0]["valor_disponivel"], 4560);
  EXPECT_EQ(r["creditado"], 1140);

  // A cancelled credit note no longer counts, so its quantity and value become available again.
  loja.chamar("documentos.anular", {{"id", nc}, {"motivo", "Nota errada"}});
  r = loja.chamar("documentos.creditavel", {{"id", id}});
  EXPECT_EQ(r["artigos"][0]["disponivel"], 5.0);
  EXPECT_EQ(r["creditado"], 0);
  EXPECT_NE(loja.erro("documentos.creditavel", {{"id", 999999}}), "");
}

TEST(AuxiliaresDoFormulario, ListasActivasComOKwanzaPrimeiro) {
  LojaDeEmissao loja;
  auto c = loja.pool().obter();
  // AAA sorts before AOA, so finding it second below proves that the kwanza is put first by rule
  // and not by alphabetical order.
  c.executar("INSERT INTO moedas (codigo, descricao, simbolo, cambio, ativo) VALUES ('AAA', 'Teste', 'A', 1, 1)");
  c.executar("INSERT INTO moedas (codigo, descricao, simbolo, cambio, ativo) VALUES ('ABB', 'Inactiva', 'B', 1, 0)");
  // An unknown parameter is accepted and has no effect.
  Json r = loja.chamar("documentos.auxiliares", {{"ignorado", 1}});
  ASSERT_GE(r["moedas"].size(), 2u);
  EXPECT_EQ(r["moedas"][0]["codigo"], "AOA");
  EXPECT_EQ(r["moedas"][1]["codigo"], "AAA");
  for (const auto& m : r["moedas"]) EXPECT_NE(m["codigo"], "ABB");
  for (const auto& t : r["retencoes"]) EXPECT_EQ(t["ativo"], 1);
  // Payment terms and cost types are compared with the full count of their tables, unlike
  // currencies, where inactive rows are dropped.
  EXPECT_EQ(r["prazos"].size(), size_t(*c.inteiro("SELECT COUNT(*) FROM prazos_pagamento")));
  EXPECT_EQ(r["tipos_custo"].size(), size_t(*c.inteiro("SELECT COUNT(*) FROM tipos_custo")));
}

}  // namespace
}  // namespace mercalo
