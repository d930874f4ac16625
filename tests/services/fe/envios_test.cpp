// The submission queue against a fake of the tax authority's service over
// real HTTP: queueing, batches, acceptance, refusals, an HTML error page,
// time-outs, polling of outcomes, corrections, the background task, and what
// the integrity check makes of the submissions' recorded states.
#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "agt/servico_fe.h"
#include "apoio/sqlite_de_teste.h"
#include "apoio/emissao_de_teste.h"
#include "apoio/erro_de_teste.h"
#include "apoio/fe_de_teste.h"
#include "db/config.h"
#include "services/fe/envios.h"

namespace mercalo::servicos {
namespace {

using teste::inserir_documento_fe;
using teste::inserir_linha_fe;
using L = teste::LojaDeEmissao;

// A shop wired over HTTP to a fake authority, with electronic invoicing on from 2025-03-07. Tests
// script the fake's answers with responder, run passes, then look at the queue rows in fe_envios
// and at the requests the fake received.
struct EnviosFe : ::testing::Test {
  teste::LojaDeEmissao loja;
  teste::AgtFalsa agt;
  EnviosFe() { teste::ligar_fe(loja.pool(), agt, "2025-03-07"); }

  // One pass queues the documents not yet in fe_envios, sends the pending ones in batches, then
  // polls the outcome of those sent. Because polling comes last, a single pass can take a document
  // from unqueued to VALIDO.
  Json passagem() { return loja.chamar("fe.processar"); }
  // Hand-written FTs with one line each; their ids in order.
  std::vector<int64_t> facturas(int n) {
    // Numbering restarts at FT Q/1 on each call, so a test that needs more documents later gives
    // them numbers of its own.
    auto c = loja.pool().obter();
    std::vector<int64_t> ids;
    for (int i = 0; i < n; ++i) {
      ids.push_back(inserir_documento_fe(c, {{"numero_doc", "FT Q/" + std::to_string(i + 1)}}));
      inserir_linha_fe(c, ids.back());
    }
    return ids;
  }
  // A document without a queue row gives null, which estado turns into "(fora da fila)" and
  // tentativas into -1; neither can be mistaken for a recorded value.
  Json fila(int64_t id) {
    return loja.pool().obter().linha("SELECT * FROM fe_envios WHERE documento_id = ?", {id}).value_or(nullptr);
  }
  // The column holds the error list as JSON text. A null here means that no errors are recorded.
  Json erros(int64_t id) { return ler_json_ou_nulo(texto_do_membro(fila(id), "erros")); }
  std::string estado(int64_t id) { return texto_do_membro(fila(id), "estado").value_or("(fora da fila)"); }
  int64_t tentativas(int64_t id) { return inteiro_do_membro(fila(id), "tentativas").value_or(-1); }
};

TEST_F(EnviosFe, DesligadaNaoEnfileiraNemEnvia) {
  facturas(2);
  // Switched off after the documents exist, so the empty queue is due to the setting and not to a
  // lack of documents.
  db::gravar_config(loja.pool(), "fe.ativo", "0");
  EXPECT_EQ(passagem(), Json({{"ativo", false}}));
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM fe_envios"), 0);
  EXPECT_TRUE(agt.pedidos().empty());
}

// The start date is inclusive: a document of 2025-03-06 stays out and one of 2025-03-07 goes in.
// Types PP and GT and imported documents are left out, but a cancelled FT is still queued.
TEST_F(EnviosFe, SoEnfileiraTiposComunicadosDesdeADataUmaVez) {
  auto c = loja.pool().obter();
  const int64_t antes = inserir_documento_fe(c, {{"data_emissao", "2025-03-06"}});
  const int64_t no_dia = inserir_documento_fe(c);
  const int64_t pp = inserir_documento_fe(c, {{"tipo_codigo", "PP"}, {"numero_doc", "PP T/1"}});
  const int64_t gt = inserir_documento_fe(c, {{"tipo_codigo", "GT"}, {"numero_doc", "GT T/1"}});
  const int64_t importado = inserir_documento_fe(c, {{"importado", 1}});
  const int64_t anulado = inserir_documento_fe(c, {{"estado", "A"}});
  // With no batch getting through, the rows stay PENDENTE and the states below are those left by
  // queueing.
  db::gravar_config(c, "fe.endereco", "http://127.0.0.1:1");  // nothing is sent here
  passagem();
  // The second pass meets documents already queued and must not add rows for them; the count of 2
  // below proves it.
  passagem();
  for (int64_t fora : {antes, pp, gt, importado}) EXPECT_EQ(estado(fora), "(fora da fila)") << fora;
  EXPECT_EQ(estado(no_dia), "PENDENTE");
  EXPECT_EQ(estado(anulado), "PENDENTE");
  EXPECT_EQ(texto_do_membro(fila(no_dia), "ambiente"), "HML");
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM fe_envios"), 2);
}

TEST_F(EnviosFe, IdaEVoltaAceiteComDocumentosEmitidos) {
  // While electronic invoicing is on, documents are numbered in series the
  // authority assigned.
  for (const char* tipo : {"FR", "FT"}) loja.chamar("fe.solicitarSerie", {{"tipo", tipo}, {"ano", 2025}});
  // The payment covers the receipt invoice exactly: two units come to 2000 net plus 280 of tax,
  // 2280.
  const int64_t fr = loja.emitir({{"tipo", "FR"},
                                  {"linhas", {L::linha(loja.arroz, 2)}},
                                  {"pagamentos", {L::pagamento("NU", 2280)}}})["documento"]["id"];
  const int64_t ft = loja.emitir({{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.feijao, 1)}}})
                         ["documento"]["id"];
  // Both documents are queued, sent in one request and validated by one poll, all inside this
  // pass.
  Json r = passagem();
  EXPECT_EQ(r["ativo"], true);
  EXPECT_EQ(r["enviados"], 2);
  EXPECT_EQ(r["validados"], 2);
  EXPECT_EQ(r["avisos"], Json::array());
  EXPECT_EQ(r["contagem"], Json::parse(R"([{"estado":"VALIDO","n":2}])"));

  auto registos = agt.pedidos("registarFactura");
  ASSERT_EQ(registos.size(), 1u);
  const Json& pedido = registos[0].corpo;
  EXPECT_TRUE(registos[0].assinaturas_validas);
  EXPECT_EQ(pedido["numberOfEntries"], 2);
  EXPECT_EQ(pedido["schemaVersion"], "2.0");
  EXPECT_EQ(pedido["taxRegistrationNumber"], "5000000001");
  // Twenty characters is the length of a UTC time such as 2025-03-07T10:15:00Z, without fractions
  // of a second.
  EXPECT_EQ(pedido["submissionTimeStamp"].get<std::string>().size(), 20u);
  EXPECT_EQ(pedido["documents"][0]["documentType"], "FR");
  EXPECT_EQ(pedido["documents"][1]["documentType"], "FT");
  EXPECT_EQ(pedido["documents"][1]["companyName"], "Cliente Bom");
  auto consultas = agt.pedidos("obterEstado");
  ASSERT_EQ(consultas.size(), 1u);
  EXPECT_TRUE(consultas[0].assinaturas_validas);
  // The poll quotes the request number given in the answer to the submission, which is also kept
  // in each row's request_id.
  EXPECT_EQ(consultas[0].corpo["requestID"], "R1");
  // Each request has a submissionUUID of its own; the poll must not reuse that of the submission
  // it asks about.
  EXPECT_NE(registos[0].corpo["submissionUUID"], consultas[0].corpo["submissionUUID"]);
  for (int64_t id : {fr, ft}) {
    Json f = fila(id);
    EXPECT_EQ(f["estado"], "VALIDO");
    EXPECT_EQ(f["request_id"], "R1");
    EXPECT_EQ(f["tentativas"], 1);
    EXPECT_EQ(f["enviado_em"], teste::kAgoraDeTeste);
    EXPECT_EQ(f["verificado_em"], teste::kAgoraDeTeste);
    EXPECT_TRUE(f["erros"].is_null());
  }
  // Nothing is sent again.
  passagem();
  // Rows in state VALIDO are finished, so a later pass leaves the number of submissions at one.
  EXPECT_EQ(agt.pedidos("registarFactura").size(), 1u);
}

// A batch holds at most 30 documents, so 45 make one of 30 and one of 15, and the order of the
// documents carries on from one batch to the next.
TEST_F(EnviosFe, LotesDeTrintaPorOrdemDeDocumento) {
  auto ids = facturas(45);
  Json r = passagem();
  auto lotes = agt.lotes();
  ASSERT_EQ(lotes.size(), 2u);
  EXPECT_EQ(lotes[0].size(), 30u);
  EXPECT_EQ(lotes[1].size(), 15u);
  EXPECT_EQ(lotes[0].front(), "FT Q/1");
  EXPECT_EQ(lotes[0].back(), "FT Q/30");
  EXPECT_EQ(lotes[1].front(), "FT Q/31");
  EXPECT_EQ(r["enviados"], 45);
  EXPECT_EQ(agt.pedidos("registarFactura")[1].corpo["numberOfEntries"], 15);
}

TEST_F(EnviosFe, PassagensSimultaneasNaoSeSobrepoem) {
  facturas(45);
  // Three passes start together over the same 45 documents; the batches must be the two that a
  // single pass would send.
  auto respostas = loja.rajada(3, "fe.processar", nullptr);
  EXPECT_EQ(respostas[""], 3);
  // Overlapping passes would have sent the same pending documents twice.
  auto lotes = agt.lotes();
  ASSERT_EQ(lotes.size(), 2u);
  EXPECT_EQ(lotes[0].size() + lotes[1].size(), 45u);
}

TEST_F(EnviosFe, NumeroDePedidoInteiroOuEmFalta) {
  auto ids = facturas(2);
  // An answer without a usable request number leaves nothing to poll by, so the batch stays
  // PENDENTE even though the HTTP status is 200. The attempt still counts and the reason is kept
  // on each row.
  agt.responder("registarFactura", 200, {{"requestID", ""}});
  Json r = passagem();
  const std::string sem = "A AGT respondeu sem n.º de pedido.";
  EXPECT_EQ(r["avisos"], Json::array({sem}));
  EXPECT_EQ(r["enviados"], 0);
  EXPECT_EQ(estado(ids[0]), "PENDENTE");
  EXPECT_EQ(erros(ids[1]), Json::array({sem}));
  EXPECT_EQ(tentativas(ids[1]), 1);

  // A number is accepted as well as text and is stored as the text "12345". The successful
  // submission also clears the errors left by the first attempt.
  agt.responder("registarFactura", 200, {{"requestID", 12345}});
  // A failed poll doesn't undo the submission: the rows stay ENVIADO and no warning is given.
  agt.responder("obterEstado", 503, {{"x", 1}});  // ignored: polled again later
  r = passagem();
  EXPECT_EQ(r["avisos"], Json::array());
  EXPECT_EQ(estado(ids[0]), "ENVIADO");
  EXPECT_EQ(fila(ids[1])["request_id"], "12345");
  EXPECT_TRUE(fila(ids[1])["erros"].is_null());
  EXPECT_EQ(tentativas(ids[1]), 2);
}

// When a refusal names a document of the batch, that one becomes INVALIDO and the rest are sent
// again at once, within the same pass.
TEST_F(EnviosFe, RecusaQueNomeiaUmDocumentoSegueParaOLoteSeguinte) {
  auto ids = facturas(3);
  agt.responder("registarFactura", 400,
                {{"errorList", {{{"idError", "E40"}, {"descriptionError", "Linha errada"}, {"documentNo", "FT Q/2"}}}}});
  // This second scripted answer meets the resend of FT Q/1 and FT Q/3. It has no reason in it, so
  // those two stay PENDENTE with a general sentence.
  agt.responder("registarFactura", 500, {{"x", 1}});
  Json r = passagem();
  EXPECT_EQ(r["avisos"],
            Json::array({"A AGT recusou o pedido (HTTP 400): E40 Linha errada", "A AGT recusou o pedido (HTTP 500)"}));
  EXPECT_EQ(agt.lotes(), (std::vector<std::vector<std::string>>{{"FT Q/1", "FT Q/2", "FT Q/3"}, {"FT Q/1", "FT Q/3"}}));
  EXPECT_EQ(estado(ids[1]), "INVALIDO");
  EXPECT_EQ(erros(ids[1]), Json::array({"E40 Linha errada"}));
  // The named document went out once, while the other two were in both requests and count two
  // attempts.
  EXPECT_EQ(tentativas(ids[1]), 1);
  for (int64_t id : {ids[0], ids[2]}) {
    EXPECT_EQ(estado(id), "PENDENTE");
    EXPECT_EQ(erros(id), Json::array({"A AGT recusou o envio (HTTP 500) sem indicar o motivo."}));
    EXPECT_EQ(tentativas(id), 2);
  }
}

TEST_F(EnviosFe, RecusaGeralOuSemErrosParaOEnvio) {
  // Thirty-three documents make a batch of 30 and one of 3, so ids[30] is the first of the second
  // batch and shows whether sending went on.
  auto ids = facturas(33);
  // An error on the request as a whole refuses the batch without blaming a document, and its text
  // is the one reported. The errorList entry names FT X/1, which is not in the batch, so no row
  // becomes INVALIDO.
  agt.responder("registarFactura", 400,
                {{"requestErrorList", {{{"errorCode", "E01"}, {"errorDescription", "Pedido mal formado"}}}},
                 {"errorList", {{{"idError", "E40"}, {"descriptionError", "Outro"}, {"documentNo", "FT X/1"}}}}});
  Json r = passagem();
  EXPECT_EQ(r["avisos"], Json::array({"A AGT recusou o pedido (HTTP 400): E01 Pedido mal formado"}));
  // A general refusal ends the sending for this pass: the second batch keeps zero attempts.
  EXPECT_EQ(agt.lotes().size(), 1u);
  EXPECT_EQ(erros(ids[0]), Json::array({"E01 Pedido mal formado"}));
  EXPECT_EQ(estado(ids[29]), "PENDENTE");
  EXPECT_EQ(estado(ids[30]), "PENDENTE");
  EXPECT_EQ(tentativas(ids[30]), 0);

  // With an empty answer only the HTTP status can be told, and the row gets the sentence for a
  // missing reason. The pass stops after one batch again, two in all.
  agt.responder("registarFactura", 401, Json::object());
  r = passagem();
  EXPECT_EQ(r["avisos"], Json::array({"A AGT recusou o pedido (HTTP 401)"}));
  EXPECT_EQ(agt.lotes().size(), 2u);
  EXPECT_EQ(erros(ids[0]), Json::array({"A AGT recusou o envio (HTTP 401) sem indicar o motivo."}));
  EXPECT_EQ(tentativas(ids[0]), 2);

  // An answer without an error list is told by its message, never as raw JSON.
  agt.responder("registarFactura", 401, {{"error", {{"code", 401}, {"message", "Credenciais inválidas"}}}});
  r = passagem();
  // The warning and the row word the same refusal differently: "o pedido" in the warning, "o
  // envio" on the document.
  EXPECT_EQ(r["avisos"], Json::array({"A AGT recusou o pedido (HTTP 401): Credenciais inválidas"}));
  EXPECT_EQ(erros(ids[0]), Json::array({"A AGT recusou o envio (HTTP 401): Credenciais inválidas"}));
}

TEST_F(EnviosFe, PaginaHtmlDeErroDeixaOLotePendente) {
  auto ids = facturas(1);
  const std::string pagina = "<html><body>" + teste::repetir("Erro interno do servidor. ", 30) + "</body></html>";
  agt.responder_texto("registarFactura", 502, pagina);
  Json r = passagem();
  // The page is told as its text, without tags, cut to 300 characters.
  const std::string motivo = teste::repetir("Erro interno do servidor. ", 12).substr(0, 300);
  EXPECT_EQ(r["avisos"], Json::array({"A AGT recusou o pedido (HTTP 502): " + motivo}));
  EXPECT_EQ(estado(ids[0]), "PENDENTE");
  EXPECT_EQ(erros(ids[0])[0], "A AGT recusou o envio (HTTP 502): " + motivo);
}

TEST_F(EnviosFe, TempoEsgotadoContaATentativaEParaOEnvio) {
  auto ids = facturas(31);
  // This server reads the request's head and then keeps the connection open without answering, so
  // only the client's time limit can end the call.
  teste::ServidorCru calado([](Ligacao& lig) {
    teste::ler_cabeca_crua(lig);
    teste::esperar_fecho(lig);
  });
  db::gravar_config(loja.pool(), "fe.endereco", calado.url("/sigt/fe/v1"));
  agt::definir_tempo_limite_agt(1);
  Json r = passagem();
  // The limit is set through a free function and not on this shop, so it is put back before the
  // first assertion; an ASSERT that leaves the test early then can't pass one second on to later
  // tests.
  agt::definir_tempo_limite_agt(60);
  ASSERT_EQ(r["avisos"].size(), 1u);
  const std::string sentenca = r["avisos"][0];
  EXPECT_FALSE(sentenca.empty());
  EXPECT_EQ(erros(ids[0]), Json::array({sentenca}));
  EXPECT_EQ(estado(ids[0]), "PENDENTE");
  // The documents may or may not have reached the authority, so the attempt is counted and they
  // stay PENDENTE.
  EXPECT_EQ(tentativas(ids[0]), 1);
  EXPECT_EQ(tentativas(ids[30]), 0);  // the second batch was not tried
  EXPECT_EQ(r["enviados"], 0);
}

TEST_F(EnviosFe, ResultadosDaConsulta) {
  auto ids = facturas(4);
  // The four cases are: refused with E094, accepted with a warning, refused with E40, and a number
  // with no row here. FT Q/4 is left out of the answer altogether.
  agt.responder("obterEstado", 200,
                Json::parse(R"({"resultCode":"1","documentStatusList":[
      {"documentNo":"FT Q/1","documentStatus":"I","errorList":[{"idError":"E094","descriptionError":"Já registado"}]},
      {"documentNo":"FT Q/2","documentStatus":"V","errorList":[{"idError":"W01","descriptionError":"Aviso"}]},
      {"documentNo":"FT Q/3","documentStatus":"I","errorList":[{"idError":"E40","descriptionError":"Errado"}]},
      {"documentNo":"FT X/9","documentStatus":"V"}]})"));
  Json r = passagem();
  EXPECT_EQ(r["validados"], 3);  // every accepted element counts, FT X/9 of no row here too
  EXPECT_EQ(estado(ids[0]), "VALIDO");
  EXPECT_TRUE(erros(ids[0]).is_null());
  EXPECT_EQ(estado(ids[1]), "VALIDO");
  // An accepted document keeps the texts that came with it, as warnings.
  EXPECT_EQ(erros(ids[1]), Json::array({"W01 Aviso"}));
  EXPECT_EQ(estado(ids[2]), "INVALIDO");
  EXPECT_EQ(erros(ids[2]), Json::array({"E40 Errado"}));
  EXPECT_EQ(estado(ids[3]), "ENVIADO");  // not mentioned: polled again
  // Polling doesn't add to the attempts; only submissions do.
  EXPECT_EQ(tentativas(ids[2]), 1);
}

TEST_F(EnviosFe, SubmissaoDesconhecidaVoltaAFilaNaPassagemSeguinte) {
  auto ids = facturas(2);
  // Result code 9 makes the pass forget the request number and put the documents back to PENDENTE.
  // Polling follows sending, so they wait for the next pass, which is why there is still one
  // batch.
  agt.responder("obterEstado", 200, {{"resultCode", 9}});
  passagem();
  EXPECT_EQ(estado(ids[0]), "PENDENTE");
  EXPECT_TRUE(fila(ids[0])["request_id"].is_null());
  EXPECT_EQ(agt.lotes().size(), 1u);
  // The next pass submits again under R2, and a result code that can't be read as an integer
  // leaves the new submission ENVIADO.
  agt.responder("obterEstado", 200, {{"resultCode", 2.5}});  // not an integer: ignored
  passagem();
  EXPECT_EQ(agt.lotes().size(), 2u);
  EXPECT_EQ(estado(ids[0]), "ENVIADO");
  EXPECT_EQ(fila(ids[0])["request_id"], "R2");
  EXPECT_EQ(tentativas(ids[0]), 2);
}

TEST_F(EnviosFe, NoMaximoVinteConsultasPorPassagem) {
  auto ids = facturas(25);
  auto c = loja.pool().obter();
  // The rows are written as already sent, each with its own request number, so there are 25
  // submissions to ask about. One pass asks about 20, and it submits nothing because these
  // documents are already in the queue.
  for (size_t i = 0; i < ids.size(); ++i)
    c.executar("INSERT INTO fe_envios (documento_id, estado, request_id) VALUES (?, 'ENVIADO', ?)",
               {ids[i], "P" + std::to_string(i)});
  passagem();
  EXPECT_EQ(agt.pedidos("obterEstado").size(), 20u);
  EXPECT_TRUE(agt.pedidos("registarFactura").empty());
}

TEST_F(EnviosFe, RejeitadoCorrigidoPorDocumentoNovo) {
  auto ids = facturas(1);
  // The refusal names the only document in the batch, so there is nothing left to resend.
  agt.responder("registarFactura", 400,
                {{"errorList", {{{"idError", "E40"}, {"descriptionError", "NIF errado"}, {"documentNo", "FT Q/1"}}}}});
  passagem();
  ASSERT_EQ(estado(ids[0]), "INVALIDO");
  auto c = loja.pool().obter();
  const int64_t novo = inserir_documento_fe(c, {{"numero_doc", "FT Q/2"}});
  inserir_linha_fe(c, novo);
  // The new document's number is trimmed before it is looked up. Its queue row then keeps the
  // rejected document's number in corrige, from which the next pass builds the correction.
  loja.chamar("fe.corrigir", {{"rejeitado_id", ids[0]}, {"numero_novo", " FT Q/2 "}});
  EXPECT_EQ(texto_do_membro(fila(novo), "corrige"), "FT Q/1");
  Json r = passagem();
  // Only the new document goes out; the rejected one stays INVALIDO for good measure of what the
  // authority answered.
  EXPECT_EQ(r["enviados"], 1);
  EXPECT_EQ(agt.lotes().back(), std::vector<std::string>{"FT Q/2"});
  const Json documento = agt.pedidos("registarFactura").back().corpo["documents"][0];
  EXPECT_EQ(documento["documentStatus"], "C");
  EXPECT_EQ(documento["rejectedDocumentNo"], "FT Q/1");
  EXPECT_EQ(estado(ids[0]), "INVALIDO");
  EXPECT_EQ(estado(novo), "VALIDO");
}

TEST_F(EnviosFe, ErroLocalEChavesEmFalta) {
  auto c = loja.pool().obter();
  // The bad document is inserted first, so it heads the queue and would hold up FT Q/1 if a
  // conversion error stopped the batch.
  const int64_t mau = inserir_documento_fe(c, {{"numero_doc", "FT Q/9"}});
  inserir_linha_fe(c, mau, {{"quantidade", "duas"}});
  auto ids = facturas(1);
  Json r = passagem();
  EXPECT_EQ(estado(mau), "INVALIDO");
  // The "Local: " prefix tells an error found here from one the authority reported. Nothing was
  // sent for this document, so it has no attempts, and the pass gives no warning.
  EXPECT_EQ(erros(mau), Json::array({"Local: O documento FT Q/9 tem um valor inválido em quantidade."}));
  EXPECT_EQ(tentativas(mau), 0);
  EXPECT_EQ(r["avisos"], Json::array());
  EXPECT_EQ(agt.lotes(), (std::vector<std::vector<std::string>>{{"FT Q/1"}}));

  // Without the taxpayer's key nothing can be signed, so the whole pass fails with an error
  // instead of marking documents.
  c.executar("DELETE FROM config WHERE chave = 'fe.chave_contribuinte'");
  const int64_t outro = inserir_documento_fe(c, {{"numero_doc", "FT Q/3"}});
  EXPECT_EQ(loja.erro("fe.processar"), "Falta a chave privada do contribuinte emitida pela AGT (Facturação Electrónica).");
  EXPECT_EQ(estado(outro), "PENDENTE");  // queued before the keys were read
}

TEST_F(EnviosFe, TarefaDeFundoCorrePassagensEParaAoSair) {
  facturas(1);
  {
    // The callback returns true, which makes the task skip its passes. In 200 ms a 20 ms period
    // leaves room for several, so the lack of requests is not a matter of timing.
    TarefaEnviosFe saltada(loja.estado(), std::chrono::milliseconds(20), [] { return true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_TRUE(agt.pedidos().empty());
  const auto inicio = std::chrono::steady_clock::now();
  {
    TarefaEnviosFe tarefa(loja.estado(), std::chrono::milliseconds(20), nullptr);
    // Waits for the first poll for up to 250 steps of 20 ms, about five seconds, and stops as soon
    // as it is seen. Leaving the block destroys the task.
    for (int i = 0; i < 250 && agt.pedidos("obterEstado").empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The task may have run several passes by now, but the document was submitted only once.
  EXPECT_EQ(agt.lotes().size(), 1u);
  EXPECT_FALSE(agt.pedidos("obterEstado").empty());
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5));
  // A long period: the destructor does not wait for it.
  const auto antes = std::chrono::steady_clock::now();
  { TarefaEnviosFe longa(loja.estado(), std::chrono::seconds(120), nullptr); }
  EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(2));
}

// The integrity check and the submissions: a document sent and accepted,
// set INVALIDO with every trigger dropped and put back and then cancelled,
// is reported; one the authority really refused and that was then cancelled
// leaves the chain whole.

struct IntegridadeEnviosFe : ::testing::Test {
  teste::LojaDeEmissao loja;
  teste::AgtFalsa agt;
  // Invoicing is switched on before the series is requested. FT is the only type asked for because
  // factura_enviada issues no other.
  IntegridadeEnviosFe() {
    teste::ligar_fe(loja.pool(), agt, "2025-03-07");
    loja.chamar("fe.solicitarSerie", {{"tipo", "FT"}, {"ano", 2025}});
  }

  // An FT issued and sent; its id and number.
  std::pair<int64_t, std::string> factura_enviada() {
    // The invoice is only issued here; it goes out when the test calls fe.processar, so a test can
    // first script the authority's answer.
    const Json d =
        loja.emitir({{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.feijao, 1)}}})["documento"];
    const int64_t id = d["id"];
    return {id, *loja.pool().obter().texto("SELECT numero_doc FROM documentos WHERE id = ?", {id})};
  }
  std::string estado_do_envio(int64_t id) {
    return loja.pool().obter().texto("SELECT estado FROM fe_envios WHERE documento_id = ?", {id}).value_or("");
  }
  // Every trigger dropped, the statement run, every trigger put back as it was.
  // As another tool would, on a connection of its own: every trigger dropped,
  // the edit, every trigger put back as it was.
  void sem_gatilhos(const std::string& sql) {
    // The names and texts are copied before anything is dropped, since SQLite removes a trigger's
    // row from sqlite_master along with the trigger.
    std::vector<std::pair<std::string, std::string>> gatilhos;
    {
      // The inner block ends the statement and gives up the connection before the script runs on
      // another one, so no open read stands in its way.
      auto c = loja.pool().obter();
      auto st = c.consultar("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name");
      while (st.passo()) gatilhos.emplace_back(st.texto(0), st.texto(1));
    }
    // ASSERT returns from this helper only, not from the test that called it.
    ASSERT_FALSE(gatilhos.empty());
    std::string script;
    for (const auto& [nome, _] : gatilhos) script += "DROP TRIGGER " + nome + ";\n";
    script += sql + ";\n";
    // The stored text is the full CREATE TRIGGER statement, so running it again restores the
    // trigger; it comes after the edit so that no trigger sees the change.
    for (const auto& [_, texto] : gatilhos) script += texto + ";\n";
    teste::executar_sql_em(loja.pool().caminho(), script);
  }
  Json anular(int64_t id) { return loja.chamar("documentos.anular", {{"id", id}, {"motivo", "Erro do operador"}}); }
  // "documento: problema" per line.
  static std::string problemas(const Json& r) {
    // The errors of all series are joined into one text, which is empty when no series reports a
    // problem.
    std::string t;
    for (const Json& s : r["series"])
      for (const Json& e : s["erros"]) t += e["documento"].get<std::string>() + ": " + e["problema"].get<std::string>() + "\n";
    return t;
  }
};

TEST_F(IntegridadeEnviosFe, EnvioValidoPostoInvalidoForaDoProgramaEAnuladoERelatado) {
  const auto [id, numero] = factura_enviada();
  loja.chamar("fe.processar");
  ASSERT_EQ(estado_do_envio(id), "VALIDO");
  // First the guard at work: an accepted document can't be cancelled, which is the rule that the
  // edit below gets round.
  EXPECT_EQ(loja.erro("documentos.anular", {{"id", id}, {"motivo", "Erro do operador"}}),
            "Este documento foi comunicado à AGT (facturação electrónica) e não pode ser anulado só no Mercalo. "
            "Corrija-o com uma nota de crédito, que também é comunicada.");

  sem_gatilhos("UPDATE fe_envios SET estado = 'INVALIDO' WHERE documento_id = " + std::to_string(id));
  EXPECT_TRUE(anular(id).is_null());  // the guard reads the table, which now says INVALIDO

  // The check compares the queue with the audit log, which the edit didn't touch and which still
  // says VALIDO. It reports two problems for the same document: the cancellation and the changed
  // state.
  const Json r = loja.chamar("agt.verificarIntegridade");
  EXPECT_FALSE(r["ok"]);
  const std::string p = problemas(r);
  EXPECT_NE(p.find(numero + ": Foi anulado fora do Mercalo: foi comunicado à AGT (facturação electrónica), e a anulação "
                            "recusa um documento comunicado.\n"),
            std::string::npos)
      << p;
  EXPECT_NE(p.find(numero + ": O estado do envio à AGT não é o registado: o registo de auditoria diz «VALIDO», a fila "
                            "de envios diz «INVALIDO» (foi mudado fora do Mercalo).\n"),
            std::string::npos)
      << p;
}

TEST_F(IntegridadeEnviosFe, RecusadoPelaAgtEAnuladoDeixaACadeiaIntegra) {
  const auto [id, numero] = factura_enviada();
  // The submission is accepted and the refusal comes with the poll, so the row passes through
  // ENVIADO before it becomes INVALIDO.
  agt.responder("obterEstado", 200,
                {{"resultCode", "0"},
                 {"documentStatusList",
                  {{{"documentNo", numero},
                    {"documentStatus", "I"},
                    {"errorList", {{{"idError", "E40"}, {"descriptionError", "Errado"}}}}}}}});
  loja.chamar("fe.processar");
  ASSERT_EQ(estado_do_envio(id), "INVALIDO");
  EXPECT_EQ(*loja.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'FE_ESTADO' AND detalhe = ?",
                                         {numero}),
            2);  // ENVIADO, then INVALIDO
  // The same cancellation is allowed here because the authority itself refused the document.
  EXPECT_TRUE(anular(id).is_null());

  // The last state in the audit log and the one in the queue are both INVALIDO, so the check finds
  // nothing to report.
  const Json r = loja.chamar("agt.verificarIntegridade");
  EXPECT_TRUE(r["ok"]) << r.dump();
  EXPECT_EQ(problemas(r), "");
  EXPECT_NE(r["resumo"].get<std::string>().find("cadeia íntegra"), std::string::npos) << r["resumo"];
}

}  // namespace
}  // namespace mercalo::servicos
