// Issuing documents through the integration API, with Idempotency-Key.
#include <gtest/gtest.h>

#include <thread>

#include "apoio/sqlite_de_teste.h"
#include "apoio/loja_api_de_teste.h"
#include "services/catalogo/isbn.h"

namespace mercalo::api {
namespace {

using teste::LojaApi;
using teste::RespostaDeTeste;

// Issues documents over POST /api/v1/documentos against a test shop and checks the status,
// message, headers and database rows that result. Each test runs on a fixture of its own, so its
// counts and series numbers do not depend on other tests. The usual path is venda() for a valid
// body, a change to that body, emitir() with or without an idempotency key, and documentos()
// before and after to prove how many documents were written. Members initialise in declaration
// order: the shop, then a key made in it, then the id, read straight after its key is made.
struct EmissaoApi : ::testing::Test {
  LojaApi loja;
  // Leaves out vendas.fatura and pos.alterar_preco, which is what lets the refusal tests get a 403
  // for an FT or for a changed price.
  std::string chave = loja.criar_chave({"api.documentos", "vendas.fatura_recibo", "vendas.nota_credito", "clientes"});
  int64_t chave_id = loja.ultima_chave_id;

  // One Arroz at 1000 plus 14% VAT comes to 1140, which the single payment meets exactly. A test
  // that raises the quantity or price must think of the payment too.
  Json venda(const std::string& tipo = "FR") {
    return {{"tipo", tipo},
            {"linhas", {{{"artigo_id", loja.arroz}, {"quantidade", 1}}}},
            {"pagamentos", {{{"modo", "NU"}, {"valor", 1140}}}}};
  }
  // An empty idem sends no header at all, so a blank header has to be passed as spaces. An empty
  // com falls back to the fixture's key.
  RespostaDeTeste emitir(const Json& corpo, const std::string& idem = "", const std::string& com = "") {
    std::vector<std::pair<std::string, std::string>> cabecalhos;
    if (!idem.empty()) cabecalhos.push_back({"Idempotency-Key", idem});
    return loja.pedir(com.empty() ? chave : com, "POST", "/api/v1/documentos", json_compacto(corpo), cabecalhos);
  }
  // A query that yields no value gives -1, which no real count can equal.
  int64_t documentos() { return loja.pool().obter().inteiro("SELECT COUNT(*) FROM documentos").value_or(-1); }
};

TEST_F(EmissaoApi, FacturaReciboDaChave) {
  Json corpo = venda();
  // The type is trimmed and upper-cased before it is checked, so " fr " is issued as FR.
  corpo["tipo"] = " fr ";
  // A PIN in the body neither blocks the issue nor is needed for it.
  corpo["autorizacao_pin"] = "1234";
  auto r = emitir(corpo);
  ASSERT_EQ(r.estado(), 201) << r.resposta.corpo;
  const int64_t id = r.corpo["id"];
  EXPECT_EQ(r.corpo["tipo_codigo"], "FR");
  EXPECT_EQ(r.cabecalho("Location"), "/api/v1/documentos/" + std::to_string(id));
  EXPECT_EQ(r.corpo["api_chave_id"], chave_id);
  // The document is tied to the key that issued it and to no till session.
  EXPECT_EQ(loja.inteiro("SELECT COUNT(*) FROM documentos WHERE id = ? AND caixa_sessao_id IS NULL", id), 1);
}

TEST_F(EmissaoApi, RecusasNaoDeixamNada) {
  // One line more than the 2000 that the expected message allows.
  Json muitas = venda();
  muitas["linhas"] = Json::array();
  for (int i = 0; i < 2001; ++i) muitas["linhas"].push_back({{"artigo_id", loja.arroz}, {"quantidade", 1}});
  Json pagamentos = venda();
  pagamentos["pagamentos"] = Json::array();
  for (int i = 0; i < 501; ++i) pagamentos["pagamentos"].push_back({{"modo", "NU"}, {"valor", 1}});
  // Swaps the only line of a valid sale, so the refusal can come from nothing but that line. The
  // body is built anew on each call and cases cannot affect one another.
  auto com_linha = [&](Json linha) {
    Json c = venda();
    c["linhas"][0] = std::move(linha);
    return c;
  };
  Json tipo_in = venda(), tipo_5 = venda(), tipo_vazio = venda();
  tipo_in["tipo"] = " in ";
  // A number and an empty string are both treated as a missing type and share one message, while "
  // in " is read as IN and refused by name.
  tipo_5["tipo"] = 5;
  tipo_vazio["tipo"] = "";
  const std::string sem_tipo = "Indique o tipo do documento (ex.: FR, FT, PP; ver GET /api/v1/tabelas).";
  const std::string quantidade = "Linha 1: quantidade inválida (um número até 10 000 000).";
  // Expected messages are compared whole, so a change of wording in the API must be made here as
  // well. The 403 case is a valid FT that the key may not issue; the others are 422 for content.
  // The quantity 10000001 is just one above the stated maximum, and " NADA " shows that a
  // reference is trimmed before it is looked up and quoted.
  struct Caso {
    Json corpo;
    uint16_t estado;
    std::string mensagem;
  } casos[] = {
      {tipo_in, 422, "O tipo de documento IN não se emite pela API."},
      {tipo_5, 422, sem_tipo},
      {tipo_vazio, 422, sem_tipo},
      {venda("FT"), 403,
       "Sem permissão: «Emitir Factura (FT) e Guia de Transporte (GT)» (vendas.fatura). Dê-a à chave e ao utilizador "
       "em nome de quem ela age."},
      {muitas, 422, "No máximo 2000 linhas por documento."},
      {com_linha({{"artigo_id", loja.arroz}, {"quantidade", 10000001}}), 422, quantidade},
      {com_linha({{"artigo_id", loja.arroz}, {"quantidade", "abc"}}), 422, quantidade},
      {com_linha({{"artigo_id", loja.arroz}, {"quantidade", 2}, {"preco_unitario", 1e15}}), 422,
       "Linha 1: preco_unitario inválido (cêntimos, não negativo)."},
      {com_linha({{"referencia", " NADA "}, {"quantidade", 1}}), 422,
       "Linha 1: nenhum artigo activo com a referência «NADA»."},
      {com_linha({{"quantidade", 1}}), 422, "Linha 1 sem artigo: indique artigo_id, referencia ou codigo_barras."},
      {com_linha({{"artigo_id", loja.arroz}, {"quantidade", 1}, {"preco_com_iva", 1}, {"preco_unitario", 1}}), 422,
       "Linha 1: indique preco_unitario ou preco_com_iva, não os dois."},
      {pagamentos, 422, "Valores inválidos em «pagamentos»."},
  };
  // Taken before the loop and compared after it, so a single document left by any of the refused
  // bodies would show.
  const int64_t antes = documentos();
  for (const auto& c : casos) {
    auto r = emitir(c.corpo);
    EXPECT_EQ(r.estado(), c.estado) << c.mensagem;
    EXPECT_EQ(r.mensagem(), c.mensagem);
  }
  Json cliente = venda();
  // An unknown NIF with no name is refused instead of creating a nameless customer.
  cliente["cliente"] = {{"nif", "5000000000"}};
  EXPECT_EQ(emitir(cliente).mensagem(),
            "O cliente com o NIF 5000000000 não existe: indique também cliente.nome para o criar.");
  EXPECT_EQ(documentos(), antes);

  // A price change the service would put to a supervisor's PIN.
  Json preco = venda();
  // Arroz is sold at 1000 in these tests, so 900 is a price change, and this key lacks the
  // permission for it.
  preco["linhas"][0]["preco_unitario"] = 900;
  auto pin = emitir(preco);
  EXPECT_EQ(pin.estado(), 403);
  EXPECT_EQ(pin.mensagem(),
            "Alteração de preço ou desconto. Pela API não há PIN de supervisor: é preciso «Vender com preço diferente "
            "do da ficha» (pos.alterar_preco) ou «Vender com desconto» (pos.desconto).");
  EXPECT_EQ(documentos(), antes);
  // A refused issue used no number: the next one is the first of its series.
  auto r = emitir(venda());
  ASSERT_EQ(r.estado(), 201) << r.resposta.corpo;
  EXPECT_EQ(r.corpo["numero"], 1);
}

TEST_F(EmissaoApi, LinhasPorCodigoEPrecoComIva) {
  // The code PACK12 stands for 12 units of the article, so a line of 2 packs must become a
  // quantity of 24.
  loja.chamar("artigos.guardar", {{"referencia", "CX"},
                                  {"descricao", "Caixa"},
                                  {"taxa_iva_id", 1},
                                  {"preco1", 1000},
                                  {"codigos", {{{"codigo", "PACK12"}, {"quantidade", 12}}}}});
  // Sold by a scale label that carries a price, not a weight. The quantity must therefore be
  // worked out from the unit price of 133000 cents, that is 1330.00.
  loja.chamar("artigos.guardar", {{"referencia", "PRECO"},
                                  {"descricao", "Peixe"},
                                  {"taxa_iva_id", 2},
                                  {"motivo_isencao", "M11"},
                                  {"preco1", 133000},
                                  {"codigo_balanca", "000789"},
                                  {"controla_stock", false}});
  // Takes stock levels out of the test: the new article CX is given no stock here, yet 24 units of
  // it are sold.
  loja.pool().obter().executar("UPDATE artigos SET controla_stock = 0");
  // Twelve digits holding the scale code 789 and the price 04500; the check digit, 3 here, is
  // worked out and appended below. The quantity is 4500 / 1330 = 3.383459, kept as 3.383.
  const std::string doze = "220078904500";
  Json corpo = {{"tipo", "FR"},
                {"linhas",
                 {{{"codigo_barras", "PACK12"}, {"quantidade", 2}},
                  {{"codigo_barras", doze + char('0' + servicos::digito_controlo_gs1(doze))}, {"quantidade", 1}},
                  {{"referencia", " ARZ "}, {"quantidade", 1}, {"preco_com_iva", 11400}}}},
                {"pagamentos", {{{"modo", "NU"}, {"valor", 1000000}}}}};
  // A price of its own needs the key to hold pos.alterar_preco: there is no supervisor's PIN.
  auto r = emitir(corpo, "", loja.criar_chave({"vendas.fatura_recibo", "pos.alterar_preco"}));
  ASSERT_EQ(r.estado(), 201) << r.resposta.corpo;
  const Json& linhas = r.corpo["linhas"];
  ASSERT_EQ(linhas.size(), 3u);
  EXPECT_EQ(linhas[0]["quantidade"], 24.0);
  EXPECT_EQ(linhas[1]["quantidade"], 3.383);  // 3.383459 to three decimals
  // The price with VAT is turned into a net one: 11400 / 1.14 = 10000.
  EXPECT_EQ(linhas[2]["preco_unitario"], 10000);
}

TEST_F(EmissaoApi, NotaDeCreditoDaOrigem) {
  // Two Arroz at 1000 less 10% make 1800, and 14% VAT brings that to 2052, the amount paid. The
  // credit notes below start from this price and discount.
  Json fr = loja.emitir({{"tipo", "FR"},
                         {"linhas", {LojaApi::linha(loja.arroz, 2, 10)}},
                         {"pagamentos", {LojaApi::pagamento("NU", 2052)}}});
  const int64_t origem = fr["documento"]["id"];
  // Each credit note points at the same origin and gives a reason; only the line varies.
  auto nc = [&](Json linha) {
    return Json{{"tipo", "NC"}, {"doc_origem_id", origem}, {"motivo", "Devolução"}, {"linhas", {std::move(linha)}}};
  };
  const int64_t antes = documentos();
  // The origin sold at 1000, so asking for 900 counts as a price change and needs its own
  // permission, even on a credit note.
  auto mais_barato = emitir(nc({{"artigo_id", loja.arroz}, {"quantidade", 1}, {"preco_unitario", 900}}));
  EXPECT_EQ(mais_barato.estado(), 403);
  EXPECT_EQ(mais_barato.mensagem(),
            "Linha 1: preço diferente do documento de origem. Omita o preço ou dê à chave «Vender com preço diferente "
            "do da ficha» (pos.alterar_preco).");
  auto outro = emitir(nc({{"artigo_id", loja.feijao}, {"quantidade", 1}}));
  EXPECT_EQ(outro.estado(), 422);
  EXPECT_EQ(outro.mensagem(), "Linha 1: o artigo não está no documento de origem.");
  EXPECT_EQ(documentos(), antes);

  // With no price in the line, both the price and the 10% discount are taken from the origin
  // document.
  auto r = emitir(nc({{"artigo_id", loja.arroz}, {"quantidade", 1}}));
  ASSERT_EQ(r.estado(), 201) << r.resposta.corpo;
  EXPECT_EQ(r.corpo["linhas"][0]["preco_unitario"], 1000);
  EXPECT_EQ(r.corpo["linhas"][0]["desconto_pct"], 10.0);
}

TEST_F(EmissaoApi, IdempotencyKey) {
  const int64_t antes = documentos();
  auto primeiro = emitir(venda(), "pedido-1");
  ASSERT_EQ(primeiro.estado(), 201) << primeiro.resposta.corpo;
  // The same request (a PIN is no content) answers the document issued.
  Json mesmo_corpo = venda();
  mesmo_corpo["autorizacao_pin"] = "1234";
  // The key is trimmed before it is compared, so the padded form finds the first request. The
  // answer is 200, not 201, because nothing new was issued.
  auto repetido = emitir(mesmo_corpo, "  pedido-1 ");
  EXPECT_EQ(repetido.estado(), 200);
  EXPECT_EQ(repetido.cabecalho("Idempotent-Replayed"), "true");
  EXPECT_EQ(repetido.cabecalho("Location"), primeiro.cabecalho("Location"));
  EXPECT_EQ(repetido.corpo["id"], primeiro.corpo["id"]);
  // Another request under the same key is refused: its answer would be a
  // document that does not hold what it asked for.
  Json outro_corpo = venda();
  outro_corpo["linhas"][0]["quantidade"] = 3;
  auto outro = emitir(outro_corpo, "pedido-1");
  EXPECT_EQ(outro.estado(), 422);
  EXPECT_EQ(outro.mensagem(), "Esta chave já emitiu o documento " + primeiro.corpo["numero_doc"].get<std::string>() +
                                  " para um pedido diferente: um pedido repetido com a mesma chave tem de ser igual "
                                  "ao primeiro.");
  // Of the three requests so far, one issued a document; the replay and the refusal added none.
  EXPECT_EQ(documentos(), antes + 1);

  // Idempotency keys are kept apart by access key: the same text sent by another caller issues a
  // document of its own.
  const std::string outra_chave = loja.criar_chave({"vendas.fatura_recibo"});
  auto da_outra = emitir(venda(), "pedido-1", outra_chave);
  EXPECT_EQ(da_outra.estado(), 201);
  EXPECT_NE(da_outra.corpo["id"], primeiro.corpo["id"]);

  // Each é takes two bytes in UTF-8, so this is 100 characters in 200 bytes. Its acceptance shows
  // that the limit counts characters; one more letter makes 101 and is refused.
  std::string cem;
  for (int i = 0; i < 100; ++i) cem += "é";
  EXPECT_EQ(emitir(venda(), cem).estado(), 201);
  auto longa = emitir(venda(), cem + "a");
  EXPECT_EQ(longa.estado(), 400);
  EXPECT_EQ(longa.mensagem(), "A Idempotency-Key tem no máximo 100 caracteres.");
  EXPECT_EQ(emitir(venda(), "   ").estado(), 201);  // blank counts as absent
}

TEST_F(EmissaoApi, DezasseisPedidosIguaisUmDocumento) {
  const int64_t antes = documentos();
  std::vector<std::thread> fios;
  // Sized up front so that each thread writes its own element and needs no lock; growing the
  // vector from the threads would be a data race.
  std::vector<uint16_t> estados(16);
  for (int i = 0; i < 16; ++i)
    fios.emplace_back([&, i] { estados[size_t(i)] = emitir(venda(), "simultaneo").estado(); });
  // The results may be read only once every thread has finished.
  for (auto& f : fios) f.join();
  // One request wins and issues; the other 15 must get its document as a replay, not an error or a
  // second issue.
  EXPECT_EQ(std::count(estados.begin(), estados.end(), 201), 1);
  EXPECT_EQ(std::count(estados.begin(), estados.end(), 200), 15);
  EXPECT_EQ(documentos(), antes + 1);
}

TEST_F(EmissaoApi, SemLinhaDeIdempotenciaNadaSeEmite) {
  // Makes the insert of the idempotency row fail, to prove that the document and its row are saved
  // together or not at all. A document kept without its row would be issued again on a retry.
  teste::mudar_esquema_pelo_teste(loja.pool(),
      "CREATE TRIGGER teste_idempotencia_falha BEFORE INSERT ON api_idempotencia "
      "BEGIN SELECT RAISE(ABORT, 'sem espaço'); END");
  const int64_t antes = documentos();
  auto falha = emitir(venda(), "repetir");
  EXPECT_EQ(falha.estado(), 500);
  EXPECT_EQ(documentos(), antes);
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM api_idempotencia").value_or(-1), 0);

  // The failed attempt left no row behind, so the same idempotency key can be used again as if for
  // the first time.
  loja.pool().obter().executar("DROP TRIGGER teste_idempotencia_falha");
  auto r = emitir(venda(), "repetir");
  ASSERT_EQ(r.estado(), 201) << r.resposta.corpo;
  EXPECT_EQ(r.corpo["numero"], 1);  // the failed issue used no number
  EXPECT_EQ(loja.inteiro("SELECT documento_id FROM api_idempotencia WHERE chave_id = ?", chave_id), r.corpo["id"]);
  EXPECT_EQ(emitir(venda(), "repetir").estado(), 200);
  EXPECT_EQ(documentos(), antes + 1);
}

}  // namespace
}  // namespace mercalo::api
