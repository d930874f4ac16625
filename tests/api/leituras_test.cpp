// The read routes of the integration API and the cancellation of a document,
// through the API's routing with real access keys.
#include <gtest/gtest.h>

#include <set>

#include "api/chamada.h"
#include "api/leituras.h"
#include "apoio/catalogo_de_teste.h"
#include "apoio/loja_api_de_teste.h"
#include "apoio/sqlite_de_teste.h"
#include "db/pool.h"
#include "services/catalogo/isbn.h"

namespace mercalo::api {
namespace {

using teste::LojaApi;
using teste::RespostaDeTeste;

// The default key of these tests holds the four read permissions and neither api.custos nor
// documentos.anular. The cost test and the cancellation test rely on that gap, so adding either
// permission here would break them.
const std::vector<std::string> kLeituras = {"api.artigos", "api.stock", "api.entidades", "api.documentos"};

// Keeps the order of the answer, so comparing with a vector checks the sorting as well as the
// contents. The body is read through a const reference, where nlohmann's operator[] requires the
// member to exist, so use this on list answers and not on error bodies.
std::vector<int64_t> ids_dos_dados(const RespostaDeTeste& r) {
  std::vector<int64_t> ids;
  for (const auto& d : r.corpo["dados"]) ids.push_back(d["id"]);
  return ids;
}

// Every member name found at any depth, outside the sector attributes.
void nomes_em(const Json& v, std::set<std::string>& nomes) {
  if (v.is_object()) {
    for (const auto& [k, x] : v.items()) {
      nomes.insert(k);
      // The name "atributos" itself is recorded but its contents are not walked. The shop chooses
      // those names, and one of them may be "custo" without being a cost of the article.
      if (k != "atributos") nomes_em(x, nomes);
    }
  } else if (v.is_array()) {
    for (const auto& x : v) nomes_em(x, nomes);
  }
}

// GoogleTest builds a new fixture for each test, so rows and keys do not carry over. loja has to
// be declared before chave, whose initialiser already calls it.
struct LeiturasApi : ::testing::Test {
  LojaApi loja;
  std::string chave = loja.criar_chave(kLeituras);

  // Asks with the default key and adds the /api/v1 prefix. Tests that need another key call
  // loja.pedir and write the whole path.
  RespostaDeTeste get(const std::string& alvo) { return loja.pedir(chave, "GET", "/api/v1" + alvo); }
  // Writes to the database without passing through the API, to set up states such as old dates or
  // inactive articles.
  void sql(const std::string& s, db::Parametros ps = {}) { loja.pool().obter().executar(s, ps); }
  int64_t artigo(const std::string& ref, const std::string& descricao) {
    auto c = loja.pool().obter();
    return teste::inserir_artigo(c, ref, descricao);
  }
};

TEST_F(LeiturasApi, LimiteEPaginas) {
  // The shop has Arroz and Feijão; two more make four.
  const int64_t a3 = artigo("A3", "Óleo 5L"), a4 = artigo("A4", "Arroz 50kg");
  // A limit of 0 is raised to 1 instead of being refused or giving an empty page. One row comes
  // back and "mais" is true because three remain.
  auto r = get("/artigos?limite=0");
  ASSERT_EQ(r.estado(), 200) << r.resposta.corpo;
  EXPECT_EQ(r.corpo["dados"].size(), 1u);
  EXPECT_EQ(r.corpo["mais"], true);
  // With four articles this shows only that a very large limit is accepted, not where it is
  // capped.
  EXPECT_EQ(get("/artigos?limite=5000").corpo["dados"].size(), 4u);
  // An empty limit is refused just like a word, whereas an empty q at the end of this test simply
  // does not filter.
  for (std::string mau : {"abc", ""}) {
    auto m = get("/artigos?limite=" + mau);
    EXPECT_EQ(m.estado(), 400);
    EXPECT_EQ(m.mensagem(), "O parâmetro «limite» tem de ser um número.");
  }
  // Four rows with a limit of 4 fill the page exactly, and still there is nothing more. Deducing
  // "mais" from a full page would fail here.
  auto todas = get("/artigos?limite=4");
  EXPECT_EQ(todas.corpo["mais"], false);
  EXPECT_TRUE(todas.corpo["seguinte"].is_null());
  auto tres = get("/artigos?limite=3");
  EXPECT_EQ(tres.corpo["mais"], true);
  // "seguinte" is the id of the last row delivered and desde_id excludes it. Passing a3 back
  // therefore gives a4 alone, with no row repeated or skipped.
  EXPECT_EQ(tres.corpo["seguinte"], a3);
  EXPECT_EQ(ids_dos_dados(get("/artigos?limite=3&desde_id=" + std::to_string(a3))), std::vector<int64_t>{a4});
  // q is a LIKE pattern: its % is a wildcard.
  EXPECT_EQ(ids_dos_dados(get("/artigos?q=50")), std::vector<int64_t>{a4});
  // %25 is the encoded percent sign, so the search text is "50%". Taken literally it would not
  // match "Arroz 50kg", which has no percent sign.
  EXPECT_EQ(ids_dos_dados(get("/artigos?q=50%25")), std::vector<int64_t>{a4});
  EXPECT_EQ(get("/artigos?q=").corpo["dados"].size(), 4u);
}

TEST_F(LeiturasApi, AlteradosDesdeEInativos) {
  const int64_t antes = loja.arroz, dia = loja.feijao, inativo = artigo("IN", "Inactivo");
  // The three dates lie around the bound of 2026-11-01: one second before it, exactly on it and
  // four days after. They survive the triggers because an update that sets the date itself is left
  // alone.
  sql("UPDATE artigos SET alterado_em = '2026-10-31T23:59:59' WHERE id = ?", {antes});
  sql("UPDATE artigos SET alterado_em = '2026-11-01T00:00:00' WHERE id = ?", {dia});
  sql("UPDATE artigos SET ativo = 0, alterado_em = '2026-11-05T10:00:00' WHERE id = ?", {inativo});
  using V = std::vector<int64_t>;
  // The bound is inclusive, so midnight of the day itself counts. Inactive articles come along
  // unasked when alterado_desde is given, which lets a caller learn that an article was switched
  // off; inativos=0 leaves them out.
  EXPECT_EQ(ids_dos_dados(get("/artigos?alterado_desde=2026-11-01")), (V{dia, inativo}));
  EXPECT_EQ(ids_dos_dados(get("/artigos?alterado_desde=2026-11-01&inativos=0")), V{dia});
  // In a query string + stands for a space, so a space is accepted between date and time as well
  // as the T. The time counts too: the article of 1 November drops out.
  EXPECT_EQ(ids_dos_dados(get("/artigos?alterado_desde=2026-11-05+10:00:00")), V{inativo});
  // What follows the date is accepted and compared as it stands: "T…" sorts before "xyz".
  EXPECT_EQ(ids_dos_dados(get("/artigos?alterado_desde=2026-11-01xyz")), V{inativo});
  // Month 13 has the right shape but is not a calendar date, so matching the digits is not enough
  // to be accepted.
  auto m = get("/artigos?alterado_desde=2026-13-01");
  EXPECT_EQ(m.estado(), 400);
  EXPECT_EQ(m.mensagem(), "O parâmetro «alterado_desde» tem de ser uma data AAAA-MM-DD (ou AAAA-MM-DDTHH:MM:SS).");
  for (std::string sim : {"SIM", "S", "True"})
    EXPECT_EQ(ids_dos_dados(get("/artigos?inativos=" + sim)), (V{antes, dia, inativo})) << sim;
  // A word that is not recognised counts as no and brings no error, so the list falls back to the
  // active articles.
  EXPECT_EQ(ids_dos_dados(get("/artigos?inativos=yes")), (V{antes, dia}));
}

TEST_F(LeiturasApi, GatilhosDaDataDeAlteracao) {
  // The triggers write SQLite's own clock, not the program's fixed one.
  const std::string hoje = loja.pool().obter().texto("SELECT strftime('%Y-%m-%d', 'now', 'localtime')").value();
  // A missing row or a null date becomes an empty string, which sorts before every date, so the
  // comparisons with hoje fail instead of passing by accident.
  auto alterado = [&](const char* tabela, int64_t id) {
    return loja.pool().obter().texto(std::string("SELECT alterado_em FROM ") + tabela + " WHERE id = ?", {id}).value_or("");
  };
  const int64_t novo = artigo("NOVO", "Novo");
  // This compares text: a date with its time sorts after the same date alone. Using "not before"
  // instead of "equal" also keeps the test valid if midnight passes while it runs.
  EXPECT_GE(alterado("artigos", novo), hoje);
  for (const char* tabela : {"artigos", "entidades"}) {
    const int64_t id = std::string(tabela) == "artigos" ? novo : loja.cliente;
    // Without going back to 2001 the date would already be today's, and the refresh checked below
    // could not be seen.
    sql(std::string("UPDATE ") + tabela + " SET alterado_em = '2001-01-01T00:00:00' WHERE id = ?", {id});
    EXPECT_EQ(alterado(tabela, id), "2001-01-01T00:00:00") << tabela;  // a change of the date itself stays
    // An update that changes nothing else still refreshes it, twice in one second too.
    sql(std::string("UPDATE ") + tabela + " SET id = id WHERE id = ?", {id});
    EXPECT_GE(alterado(tabela, id), hoje) << tabela;
    sql(std::string("UPDATE ") + tabela + " SET id = id WHERE id = ?", {id});
    EXPECT_GE(alterado(tabela, id), hoje) << tabela;
  }
  // The insert gives no alterado_em, so the date read afterwards shows that new rows are stamped
  // as well as changed ones.
  const int64_t entidade =
      loja.pool().obter().inserir("INSERT INTO entidades (tipo, nome) VALUES ('F', 'Fornecedor Novo')");
  EXPECT_GE(alterado("entidades", entidade), hoje);
}

TEST_F(LeiturasApi, PermissaoAntesDosParametrosE405) {
  const std::string so_artigos = loja.criar_chave({"api.artigos"});
  // The request is wrong twice: the key lacks api.stock and the limit is not a number. Getting 403
  // instead of 400 shows that the permission is checked first, so a key learns nothing about the
  // parameters of a route it may not use.
  auto r = loja.pedir(so_artigos, "GET", "/api/v1/stock?limite=abc");
  EXPECT_EQ(r.estado(), 403);
  EXPECT_EQ(r.mensagem(),
            "Sem permissão: «Ler existências e movimentos de stock» (api.stock). Dê-a à chave e ao utilizador em "
            "nome de quem ela age.");
  // The path matches a known route and only the method does not, hence 405 and not 404. The
  // message repeats the path as it was asked for.
  auto d = loja.pedir(so_artigos, "DELETE", "/api/v1/artigos/1");
  EXPECT_EQ(d.estado(), 405);
  EXPECT_EQ(d.mensagem(), "O método DELETE não é aceite em /api/v1/artigos/1.");
}

TEST_F(LeiturasApi, CustosSoComApiCustos) {
  // The article gets real costs and also a sector attribute that happens to be called "custo". The
  // first must be hidden from a key without api.custos and the second must not.
  sql("UPDATE artigos SET custo = 700, custo_medio = 650, atributos = '{\"custo\":5}' WHERE id = ?", {loja.arroz});
  Json fr = loja.emitir({{"tipo", "FR"},
                         {"linhas", {LojaApi::linha(loja.arroz, 1)}},
                         {"pagamentos", {LojaApi::pagamento("NU", 1140)}}});
  const int64_t doc = fr["documento"]["id"];
  const std::vector<std::string> rotas = {"/artigos", "/artigos/" + std::to_string(loja.arroz), "/stock",
                                          "/stock/movimentos", "/documentos?linhas=1",
                                          "/documentos/" + std::to_string(doc)};
  // These names may not appear in any of the six answers given to the key without api.custos. A
  // new cost member in the API should be added here, or this test will not notice it.
  const std::set<std::string> custos = {"custo", "custo_medio", "valor_custo", "lucro", "margem",
                                        "custos_adicionais"};
  // Each set gathers the names over all the routes together, so a failure tells which name leaked
  // but not from which route.
  std::set<std::string> sem, com;
  const std::string com_custos = loja.criar_chave({"api.artigos", "api.stock", "api.documentos", "api.custos"});
  for (const auto& rota : rotas) {
    auto r = get(rota);
    ASSERT_EQ(r.estado(), 200) << rota << r.resposta.corpo;
    nomes_em(r.corpo, sem);
    auto c = loja.pedir(com_custos, "GET", "/api/v1" + rota);
    ASSERT_EQ(c.estado(), 200) << rota;
    nomes_em(c.corpo, com);
  }
  for (const auto& nome : custos) EXPECT_FALSE(sem.count(nome)) << nome;
  // The opposite check: with api.custos these three names do appear somewhere. Without it the test
  // above would also pass if the routes had simply stopped giving costs.
  for (const auto& nome : {"custo", "custo_medio", "custos_adicionais"}) EXPECT_TRUE(com.count(nome)) << nome;
  auto artigo = get("/artigos/" + std::to_string(loja.arroz));
  // The attribute reaches the key without cost permission unchanged, and as a JSON object although
  // the column holds text.
  EXPECT_EQ(artigo.corpo["atributos"], (Json{{"custo", 5}}));
  EXPECT_EQ(loja.pedir(com_custos, "GET", "/api/v1/artigos/" + std::to_string(loja.arroz)).corpo["custo"], 700);
}

TEST_F(LeiturasApi, Artigos) {
  // By code: an inactive article's barcode is not found; a scale label gives its reading.
  loja.chamar("artigos.guardar", {{"referencia", "QJ"}, {"descricao", "Queijo"}, {"taxa_iva_id", 1},
                                  {"preco1", 150000}, {"codigo_balanca", "456"}});
  sql("UPDATE artigos SET codigo_barras = '5601234567892', ativo = 0 WHERE id = ?", {loja.feijao});
  auto inativo = get("/artigos/codigo/5601234567892");
  EXPECT_EQ(inativo.estado(), 404);
  EXPECT_EQ(inativo.mensagem(), "Nenhum artigo activo com o código 5601234567892.");
  // The label carries 00456, the scale code 456, and then 01250, read as a quantity of 1.25. The
  // thirteenth digit is the check digit: weights 1 and 3 in turn add up to 42, so it is 8 and the
  // code asked for is 2100456012508.
  const std::string doze = "210045601250";
  auto balanca = get("/artigos/codigo/" + doze + char('0' + servicos::digito_controlo_gs1(doze)));
  ASSERT_EQ(balanca.estado(), 200) << balanca.resposta.corpo;
  EXPECT_EQ(balanca.corpo["descricao"], "Queijo");
  EXPECT_EQ(balanca.corpo["leitura"]["origem"], "balanca");
  EXPECT_EQ(balanca.corpo["leitura"]["quantidade"], 1.25);

  // Both routes answer 404 to an id that is not a number, but with different messages: the
  // photograph route speaks of the article and the article route of the identifier.
  auto foto_abc = get("/artigos/abc/foto");
  EXPECT_EQ(foto_abc.estado(), 404);
  EXPECT_EQ(foto_abc.mensagem(), "Artigo não encontrado.");
  auto abc = get("/artigos/abc");
  EXPECT_EQ(abc.estado(), 404);
  EXPECT_EQ(abc.mensagem(), "Identificador inválido: abc");
  // Zero is a readable number, so the photograph route gets past the identifier and answers about
  // the photograph. The article route is the one that reports an article that does not exist.
  EXPECT_EQ(get("/artigos/0/foto").mensagem(), "O artigo não tem fotografia.");
  EXPECT_EQ(get("/artigos/999999").mensagem(), "O artigo 999999 não existe.");

  // The stored photograph comes back as its own bytes.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "resto";
  sql("INSERT INTO artigo_fotos (artigo_id, miniatura, imagem) VALUES (?, 'x', ?)",
      {loja.arroz, "data:image/png;base64,iVBORw0KGgpyZXN0bw=="});
  auto foto = get("/artigos/" + std::to_string(loja.arroz) + "/foto");
  ASSERT_EQ(foto.estado(), 200) << foto.resposta.corpo;
  EXPECT_EQ(foto.resposta.tipo_conteudo, "image/png");
  EXPECT_EQ(foto.resposta.corpo, png);
  EXPECT_EQ(get("/artigos/" + std::to_string(loja.arroz)).corpo["tem_foto"], true);

  // Without armazem_id, the stock of the key workstation's warehouse.
  sql("INSERT INTO armazens (id, nome) VALUES (2, 'Loja 2')");
  sql("INSERT INTO postos (id, descricao, armazem_id) VALUES (2, 'Caixa 2', 2)");
  sql("INSERT INTO stock (artigo_id, armazem_id, quantidade) VALUES (?, 2, 7)", {loja.arroz});
  // The second argument ties the key to workstation 2, which the rows above place in warehouse 2.
  // That is where the 7 units come from when the request names no warehouse.
  const std::string do_posto2 = loja.criar_chave(kLeituras, 2);
  const std::string alvo = "/api/v1/artigos/" + std::to_string(loja.arroz);
  auto no2 = loja.pedir(do_posto2, "GET", alvo);
  EXPECT_EQ(no2.corpo["armazem_id"], 2);
  EXPECT_EQ(no2.corpo["stock"], 7.0);
  // An armazem_id in the request wins over the warehouse of the key, so the same key now sees the
  // 100 units of warehouse 1.
  auto no1 = loja.pedir(do_posto2, "GET", alvo + "?armazem_id=1");
  EXPECT_EQ(no1.corpo["armazem_id"], 1);
  EXPECT_EQ(no1.corpo["stock"], 100.0);
  EXPECT_EQ(no1.corpo["preco1_iva"], 1140);
  EXPECT_EQ(no1.corpo["ativo"], true);
}

TEST_F(LeiturasApi, Stock) {
  sql("INSERT INTO armazens (id, nome) VALUES (2, 'Loja 2'), (3, 'Loja 3')");
  sql("INSERT INTO stock (artigo_id, armazem_id, quantidade) VALUES (?1, 2, 12), (?1, 3, 4)", {loja.arroz});
  {
    auto c = loja.pool().obter();
    // The first document reserves 5 of the 12 units in warehouse 2 and leaves 7 available. The
    // cancelled one would reserve 50 more if its state were ignored.
    const int64_t ne = teste::inserir_documento(c, "NE", 2);
    teste::inserir_linha(c, ne, loja.arroz, 5);
    teste::inserir_linha(c, teste::inserir_documento(c, "NE", 2, "A"), loja.arroz, 50);  // cancelled
  }
  // Two articles without stock rows, told apart by controla_stock: the first must still be listed,
  // and the service must be left out of the list altogether.
  const int64_t sem_stock = artigo("SS", "Sem stock");
  const int64_t servico = artigo("SV", "Serviço");
  sql("UPDATE artigos SET controla_stock = 0 WHERE id = ?", {servico});

  auto r = get("/stock");
  ASSERT_EQ(r.estado(), 200) << r.resposta.corpo;
  EXPECT_EQ(ids_dos_dados(r), (std::vector<int64_t>{loja.arroz, loja.feijao, sem_stock}));
  const Json& arroz = r.corpo["dados"][0];
  ASSERT_EQ(arroz["armazens"].size(), 3u);
  const Json& a2 = arroz["armazens"][1];
  EXPECT_EQ(a2["armazem"], "Loja 2");
  EXPECT_EQ(a2["reservado"], 5.0);
  EXPECT_EQ(a2["disponivel"], 7.0);
  // The totals run over all the warehouses: 100 + 12 + 4 = 116 in stock, with the 5 reserved in
  // warehouse 2.
  EXPECT_EQ(arroz["quantidade"], 116.0);
  EXPECT_EQ(arroz["reservado"], 5.0);
  const Json& vazio = r.corpo["dados"][2];
  // An article without stock rows gives an empty array and zeros, not nulls or missing members, so
  // callers can read these members without testing for them.
  EXPECT_EQ(vazio["armazens"], Json::array());
  EXPECT_EQ(vazio["quantidade"], 0.0);
  EXPECT_EQ(vazio["disponivel"], 0.0);

  // The filter narrows the warehouses and the totals, not the articles: the second one has nothing
  // in warehouse 3 and still appears, with an empty array. The answer stays in a variable because
  // arroz3 refers to data inside it.
  auto so3 = get("/stock?armazem_id=3");
  const Json& arroz3 = so3.corpo["dados"][0];
  ASSERT_EQ(arroz3["armazens"].size(), 1u);
  EXPECT_EQ(arroz3["armazens"][0]["armazem_id"], 3);
  EXPECT_EQ(arroz3["quantidade"], 4.0);
  EXPECT_EQ(so3.corpo["dados"][1]["armazens"], Json::array());

  // The article without stock rows counts as having zero here, and is not lost for want of a row
  // to compare.
  EXPECT_EQ(ids_dos_dados(get("/stock?abaixo_minimo=1")), std::vector<int64_t>{sem_stock});
}

TEST_F(LeiturasApi, PaginaDeStockEmTresInstrucoes) {
  // With the two articles of the shop this makes 32, more than the page of 20 asked for below.
  for (int i = 0; i < 30; ++i) artigo("S" + std::to_string(i), "Artigo " + std::to_string(i));
  // The handler is called directly, with the permissions filled in by hand, so that statements for
  // checking the key do not enter the count.
  ChamadaApi chamada;
  chamada.permissoes = kLeituras;
  PedidoApi pedido;
  pedido.consulta = {{"limite", "20"}};
  // Inside a call's transaction every read of this thread runs on its one connection.
  db::TransacaoDaChamada tx(loja.pool());
  // Created after the articles are inserted, so it counts only what the handler runs on this
  // connection.
  teste::ContadorInstrucoes conta(tx.conexao().bruto());
  auto r = listar_stock_api(loja.estado(), chamada, pedido);
  EXPECT_EQ(r.estado, 200);
  // Three statements serve a page of 20 articles. A query for each article would raise the count
  // with the page size, and that is what this number guards against.
  EXPECT_EQ(conta.n, 3);
}

TEST_F(LeiturasApi, Entidades) {
  auto c = loja.pool().obter();
  // Type 'A' is both customer and supplier, so this entity must be found under both routes, while
  // the 'F' below exists only as a supplier.
  const int64_t ambos = c.inserir("INSERT INTO entidades (tipo, nome, nif, estado) VALUES ('A', 'Ambos', '5000000002', 1)");
  const int64_t fornecedor = c.inserir("INSERT INTO entidades (tipo, nome, nif) VALUES ('F', 'Forn', '5000000003')");
  for (std::string rota : {"/clientes/", "/fornecedores/"}) {
    auto r = get(rota + std::to_string(ambos));
    ASSERT_EQ(r.estado(), 200) << rota;
    // The column holds 1, but in nlohmann a number never equals a boolean, so this requires a real
    // JSON true.
    EXPECT_EQ(r.corpo["estado"], true);
    EXPECT_EQ(r.corpo["ativo"], true);
  }
  auto f = get("/clientes/" + std::to_string(fornecedor));
  EXPECT_EQ(f.estado(), 404);
  EXPECT_EQ(f.mensagem(), "O cliente " + std::to_string(fornecedor) + " não existe.");
  // The list of pending documents checks the kind of entity first: a customer asked for as a
  // supplier gives an error, not an empty list.
  EXPECT_EQ(get("/fornecedores/" + std::to_string(loja.cliente) + "/pendentes").mensagem(),
            "O fornecedor " + std::to_string(loja.cliente) + " não existe.");
  EXPECT_EQ(ids_dos_dados(get("/fornecedores")), (std::vector<int64_t>{ambos, fornecedor}));
  EXPECT_EQ(ids_dos_dados(get("/clientes?nif=5000000002")), std::vector<int64_t>{ambos});

  // saldo = pending minus available credit, credito = available credit, over documents in state N.
  const int64_t ft = teste::inserir_documento(c, "FT", 1), nc = teste::inserir_documento(c, "NC", 1),
                anulado = teste::inserir_documento(c, "FT", 1, "A");
  // The cancelled document gets the same 1000 pending. Were it counted, the balance would be 1700
  // and not 1000 - 300 = 700.
  c.executar("UPDATE documentos SET entidade_id = ?, valor_pendente = 1000 WHERE id IN (?, ?)", {ambos, ft, anulado});
  c.executar("UPDATE documentos SET entidade_id = ?, credito_disponivel = 300 WHERE id = ?", {ambos, nc});
  auto a = get("/clientes/" + std::to_string(ambos));
  EXPECT_EQ(a.corpo["saldo"], 700);
  EXPECT_EQ(a.corpo["credito"], 300);
  // An entity without documents has a balance of 0, not null.
  EXPECT_EQ(get("/clientes/" + std::to_string(loja.cliente)).corpo["saldo"], 0);

  auto pendentes = get("/fornecedores/" + std::to_string(ambos) + "/pendentes");
  ASSERT_EQ(pendentes.estado(), 200) << pendentes.resposta.corpo;
  ASSERT_EQ(pendentes.corpo["dados"].size(), 1u);
  // Only ft is pending: the cancelled document is left out in spite of its 1000, and nc holds
  // credit, which is not listed here.
  EXPECT_EQ(pendentes.corpo["dados"][0]["id"], ft);
}

TEST_F(LeiturasApi, ListaDeDocumentos) {
  auto c = loja.pool().obter();
  const int64_t ft = teste::inserir_documento(c, "FT", 1), fr = teste::inserir_documento(c, "FR", 1),
                ne = teste::inserir_documento(c, "NE", 1);
  teste::inserir_linha(c, ft, loja.arroz, 2);
  c.executar("INSERT INTO documento_pagamentos (documento_id, modo_codigo, valor) VALUES (?, 'NU', 500)", {fr});
  // The last key created is the fixture's own, so fr counts as issued by the key that get uses,
  // and desta_chave=1 finds it.
  c.executar("UPDATE documentos SET api_chave_id = ? WHERE id = ?", {loja.ultima_chave_id, fr});
  c.executar("UPDATE documentos SET data_emissao = '2025-03-06' WHERE id = ?", {ne});
  using V = std::vector<int64_t>;
  // The + is a space, so the list of types tolerates spaces and lower case.
  EXPECT_EQ(ids_dos_dados(get("/documentos?tipo=ft,+fr")), (V{ft, fr}));
  // A type has to match whole. As a prefix, F would bring both ft and fr.
  EXPECT_EQ(ids_dos_dados(get("/documentos?tipo=F")), V{});
  // A date-time counts as its whole day.
  EXPECT_EQ(ids_dos_dados(get("/documentos?de=2025-03-07T10:00:00")), (V{ft, fr}));
  EXPECT_EQ(ids_dos_dados(get("/documentos?ate=2025-03-06T23:00:00")), V{ne});
  EXPECT_EQ(ids_dos_dados(get("/documentos?desta_chave=1")), V{fr});
  // The order is by id and not by date: ne has the earliest date and still comes last.
  EXPECT_EQ(ids_dos_dados(get("/documentos")), (V{ft, fr, ne}));
  EXPECT_EQ(get("/documentos?entidade_id=x").mensagem(), "O parâmetro «entidade_id» tem de ser um número.");

  auto r = get("/documentos?linhas=1&limite=2");
  ASSERT_EQ(r.estado(), 200) << r.resposta.corpo;
  const Json& d = r.corpo["dados"];
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0]["linhas"].size(), 1u);
  EXPECT_EQ(d[0]["linhas"][0]["quantidade"], 2.0);
  EXPECT_FALSE(d[0]["linhas"][0].contains("custo"));
  EXPECT_EQ(d[0]["pagamentos"], Json::array());
  // With linhas=1 a document without lines or payments gets empty arrays. Without the parameter
  // the member is absent, as the last check of this test shows.
  EXPECT_EQ(d[1]["linhas"], Json::array());
  EXPECT_EQ(d[1]["pagamentos"], Json::parse(R"([{"modo_codigo":"NU","valor":500}])"));
  EXPECT_EQ(d[0]["tipo_descricao"].is_string(), true);
  EXPECT_FALSE(get("/documentos").corpo["dados"][0].contains("linhas"));
}

TEST_F(LeiturasApi, UmDocumentoEAnulacao) {
  // Two units at 1140 with tax make the 2280 paid.
  Json fr = loja.emitir({{"tipo", "FR"},
                         {"linhas", {LojaApi::linha(loja.arroz, 2)}},
                         {"pagamentos", {LojaApi::pagamento("NU", 2280)}}});
  const std::string id = std::to_string(int64_t(fr["documento"]["id"]));
  auto um = get("/documentos/" + id);
  ASSERT_EQ(um.estado(), 200) << um.resposta.corpo;
  EXPECT_EQ(um.corpo["numero_doc"], fr["documento"]["numero_doc"]);
  EXPECT_EQ(um.corpo["linhas"].size(), 1u);
  EXPECT_EQ(get("/documentos/999999").mensagem(), "Registo não encontrado.");

  const std::string anula = loja.criar_chave({"api.documentos", "documentos.anular"});
  const std::string alvo = "/api/v1/documentos/" + id + "/anular";
  // No body, a reason that is not text, and one too short once trimmed. " abc " has five
  // characters, as many as the "Erro5" accepted below, so it is refused only because the spaces
  // are not counted.
  for (std::string corpo : {"", R"({"motivo":12345})", R"({"motivo":" abc "})"}) {
    auto r = loja.pedir(anula, "POST", alvo, corpo);
    EXPECT_EQ(r.estado(), 422) << corpo;
    EXPECT_EQ(r.mensagem(), "Indique o motivo da anulação.") << corpo;
  }
  EXPECT_EQ(loja.pedir(anula, "POST", alvo, "[]").mensagem(), "O corpo do pedido tem de ser um objecto JSON.");
  // The body is valid, so the 403 comes only from the key, which may read documents but not cancel
  // them.
  EXPECT_EQ(loja.pedir(chave, "POST", alvo, R"({"motivo":"Erro do operador"})").estado(), 403);
  // After all the refusals the document must still be as it was issued; the successful
  // cancellation comes only afterwards.
  EXPECT_EQ(loja.inteiro("SELECT COUNT(*) FROM documentos WHERE id = ? AND estado = 'A'", std::stoll(id)), 0);

  auto r = loja.pedir(anula, "POST", alvo, R"({"motivo":"Erro5"})");
  ASSERT_EQ(r.estado(), 200) << r.resposta.corpo;
  EXPECT_EQ(r.corpo["estado"], "A");
  EXPECT_EQ(r.corpo["motivo_anulacao"], "Erro5");
  // Exactly one audit row, marked as coming from the API: the refused attempts left none with this
  // action.
  EXPECT_EQ(loja.inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'ANULAR' AND origem = 'api' AND registo_id = ?",
                         std::stoll(id)),
            1);
  // The reason is acceptable this time, so the refusal comes from the state of the document.
  EXPECT_EQ(loja.pedir(anula, "POST", alvo, R"({"motivo":"Outra vez"})").mensagem(), "O documento já está anulado.");
}

}  // namespace
}  // namespace mercalo::api
