// The triggers that record events, the loop's passes (distribution, due
// deliveries, retries, settling, purge) and the notices' payloads.
#include "apoio/importacao_aberta_de_teste.h"
#include "webhooks/apoio_webhooks.h"
#include "webhooks/entrega.h"

namespace mercalo {
namespace {

using CicloDeWebhooks = teste::LojaDeWebhooks;
using EmissaoW = teste::LojaDeEmissao;

// One minute in milliseconds, the unit in which the test clock advances.
constexpr int64_t kMinutoWebhooks = 60000;

TEST_F(CicloDeWebhooks, GatilhosSoComAvisoActivoEAgrupados) {
  // No active webhook: issuing, moving stock and editing articles record nothing.
  criar({"documento.emitido"}, false);
  loja.emitir({{"tipo", "FR"}, {"linhas", {EmissaoW::linha(loja.arroz, 1)}}, {"pagamentos", {EmissaoW::pagamento("NU", 1140)}}});
  loja.pool().obter().executar("UPDATE artigos SET descricao = 'Outro' WHERE id = ?", {loja.arroz});
  EXPECT_EQ(eventos(), Json::array());

  // The triggers ask whether some webhook is active, not whether it wants that type: further down
  // the order note records documento.emitido although this webhook asks only for stock.alterado.
  criar({"stock.alterado"});
  auto c = loja.pool().obter();
  // Ten movements of one article leave one event, because an equal event is still waiting to be
  // distributed.
  for (int i = 0; i < 10; ++i)
    c.executar("INSERT INTO movimentos_stock (data_hora, artigo_id, armazem_id, quantidade, saldo) "
               "VALUES ('2026-01-01T10:00:00', ?, 1, 1, 1)",
               {loja.feijao});
  EXPECT_EQ(eventos(), Json::parse(R"([{"objecto_id":)" + std::to_string(loja.feijao) + R"(,"tipo":"stock.alterado"}])"));
  passar();
  EXPECT_EQ(contar("SELECT COUNT(*) FROM api_entregas"), 1);
  // The pass has distributed the earlier event, so this movement no longer merges with it and
  // records a new one.
  c.executar("INSERT INTO movimentos_stock (data_hora, artigo_id, armazem_id, quantidade, saldo) "
             "VALUES ('2026-01-01T10:00:00', ?, 1, 1, 1)",
             {loja.feijao});
  EXPECT_EQ(contar("SELECT COUNT(*) FROM api_eventos WHERE distribuido = 0 AND tipo = 'stock.alterado'"), 1);
  c.executar("DELETE FROM api_eventos");

  // Imported history records nothing.
  teste::abrir_importacao_de_teste(c);
  c.executar(
      "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
      "entidade_nif, utilizador_id, importado) VALUES ('FT', 'H', 1, 'FT H/1', '2020-01-01', '2020-01-01T10:00:00', "
      "'X', '999999999', 1, 1)");
  EXPECT_EQ(contar("SELECT COUNT(*) FROM api_eventos WHERE tipo = 'documento.emitido'"), 0);

  // Cancelling records one documento.anulado; another update adds none.
  Json fr = loja.emitir({{"tipo", "FR"}, {"linhas", {EmissaoW::linha(loja.arroz, 1)}}, {"pagamentos", {EmissaoW::pagamento("NU", 1140)}}});
  const int64_t id = fr["documento"]["id"];
  loja.chamar("documentos.anular", {{"id", id}, {"motivo", "Erro do operador"}});
  // The document is already cancelled, so writing the state again is not a new cancellation.
  c.executar("UPDATE documentos SET estado = 'A' WHERE id = ?", {id});
  EXPECT_EQ(contar("SELECT COUNT(*) FROM api_eventos WHERE tipo = 'documento.anulado' AND objecto_id = ?", {id}), 1);
  c.executar("DELETE FROM api_eventos");

  // An order note with three lines of two articles.
  const int64_t ne = teste::inserir_documento(c, "NE", 1);
  teste::inserir_linha(c, ne, loja.arroz, 1);
  teste::inserir_linha(c, ne, loja.feijao, 2);
  // The first article again: its event is still waiting, so three lines give two stock events,
  // after the document's own.
  teste::inserir_linha(c, ne, loja.arroz, 3);
  EXPECT_EQ(eventos(), Json::parse(R"([{"objecto_id":)" + std::to_string(ne) + R"(,"tipo":"documento.emitido"},)" +
                                   R"({"objecto_id":)" + std::to_string(loja.arroz) + R"(,"tipo":"stock.alterado"},)" +
                                   R"({"objecto_id":)" + std::to_string(loja.feijao) + R"(,"tipo":"stock.alterado"}])"));
}

TEST_F(CicloDeWebhooks, FalhasSeguemOCalendarioAteFalhada) {
  criar({"artigo.alterado"});
  // The body is longer than what the delivery's error text keeps, to show the cut.
  receptor.responder(500, "<html>" + std::string(400, 'e') + "</html>");
  artigo("R1", "Artigo");
  passar();
  auto e = linha("SELECT estado, tentativas, proxima_em, codigo_http, erro FROM api_entregas");
  EXPECT_EQ((*e)["estado"], "PENDENTE");
  EXPECT_EQ((*e)["tentativas"], 1);
  // An exact comparison is possible because the test clock stands still: the first retry is due
  // one minute after the failure.
  EXPECT_EQ((*e)["proxima_em"], local_iso_de_ms(agora_ms() + kMinutoWebhooks));
  EXPECT_EQ((*e)["codigo_http"], 500);
  // The kept part of the body is 200 characters: 6 of "<html>" and 194 of the filler.
  EXPECT_EQ((*e)["erro"], "HTTP 500: <html>" + std::string(194, 'e'));
  auto w = linha("SELECT ultimo_estado, falhas_seguidas FROM api_webhooks");
  EXPECT_EQ((*w)["ultimo_estado"], 500);
  EXPECT_EQ((*w)["falhas_seguidas"], 1);

  // Minutes between attempts. The attempt above and these seven retries make the eight after which
  // a delivery is given up.
  for (int64_t espera : {1, 5, 15, 30, 60, 180, 360}) {
    // Stops one second short of the due time, so the first pass of each round must send nothing.
    relogio::avancar_ms(espera * kMinutoWebhooks - 1000);
    passar();  // not yet due
    relogio::avancar_ms(1000);
    passar();
  }
  e = linha("SELECT estado, tentativas, proxima_em FROM api_entregas");
  EXPECT_EQ((*e)["estado"], "FALHADA");
  EXPECT_EQ((*e)["tentativas"], 8);
  // A failed delivery has no next date, which keeps later passes from picking it up.
  EXPECT_TRUE((*e)["proxima_em"].is_null());
  // Eight requests for fifteen passes: the early ones sent nothing.
  EXPECT_EQ(receptor.pedidos().size(), 8u);
  relogio::avancar_ms(1000 * kMinutoWebhooks);
  passar();
  EXPECT_EQ(receptor.pedidos().size(), 8u);

  // A receiver that answers 2xx clears the run of failures.
  loja.chamar("api.entregaReenviar", {{"id", contar("SELECT id FROM api_entregas")}});
  receptor.responder(204);
  passar();
  w = linha("SELECT ultimo_estado, falhas_seguidas FROM api_webhooks");
  EXPECT_EQ((*w)["ultimo_estado"], 204);
  EXPECT_EQ((*w)["falhas_seguidas"], 0);
  EXPECT_TRUE(linha("SELECT entregue_em FROM api_entregas")->at("entregue_em").is_string());
}

TEST_F(CicloDeWebhooks, LimitesPorPassagem) {
  criar({"artigo.alterado"});
  {
    auto tx = db::iniciar_transacao(loja.pool());
    // Written straight to the table in one transaction, which spares 1500 separate commits.
    for (int i = 0; i < 1500; ++i) tx.executar("INSERT INTO api_eventos (tipo, objecto_id) VALUES ('ping', 1)");
    tx.commit();
  }
  loja.pool().obter().executar("UPDATE api_webhooks SET ativo = 0");  // nothing sent yet
  passar();
  // A pass distributes at most 1000 events, so the second one takes the remaining 500.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM api_eventos WHERE distribuido = 1"), 1000);
  // With consecutive ids, a highest of first + 999 shows that the oldest were taken first.
  EXPECT_EQ(contar("SELECT MAX(id) FROM api_eventos WHERE distribuido = 1"),
            contar("SELECT MIN(id) FROM api_eventos") + 999);
  passar();
  EXPECT_EQ(contar("SELECT COUNT(*) FROM api_eventos WHERE distribuido = 0"), 0);

  loja.pool().obter().executar("DELETE FROM api_eventos");
  loja.pool().obter().executar("UPDATE api_webhooks SET ativo = 1");
  // One event per article and one webhook: 40 deliveries, of which a pass sends 25 and the next
  // the other 15.
  for (int i = 0; i < 40; ++i) artigo("R" + std::to_string(i), "Artigo");
  passar();
  EXPECT_EQ(receptor.pedidos().size(), 25u);
  // The same check for deliveries: the 25 sent are those with the lowest ids.
  EXPECT_EQ(contar("SELECT MAX(id) FROM api_entregas WHERE estado = 'ENTREGUE'"),
            contar("SELECT MIN(id) FROM api_entregas") + 24);
  passar();
  EXPECT_EQ(receptor.pedidos().size(), 40u);
}

TEST_F(CicloDeWebhooks, AssentaEPurgaAosTrintaDias) {
  criar({"documento.emitido"});
  // The only webhook asks for documento.emitido, so this event gets no delivery and is settled as
  // soon as it is distributed.
  artigo("R1", "Ninguém quer este evento");
  // Recorded by the database's own clock: set to the test's clock.
  loja.pool().obter().executar("UPDATE api_eventos SET criado_em = ?", {agora_iso()});
  passar();
  EXPECT_EQ(contar("SELECT COUNT(*) FROM api_eventos WHERE distribuido = 1 AND pendente = 0"), 1);
  // One minute short of 30 days, so the event stays. The two minutes added below take it one
  // minute past the limit.
  relogio::avancar_ms(30LL * 24 * 60 * kMinutoWebhooks - 60000);
  passar();
  EXPECT_EQ(contar("SELECT COUNT(*) FROM api_eventos"), 1);
  relogio::avancar_ms(2 * kMinutoWebhooks);
  passar();
  EXPECT_EQ(contar("SELECT COUNT(*) FROM api_eventos"), 0);
}

TEST_F(CicloDeWebhooks, PostoClienteNaoFazNada) {
  criar({"artigo.alterado"});
  artigo("R1", "Artigo");
  rede::ConfigRede cliente;
  cliente.modo = "cliente";
  cliente.servidor = "192.0.2.1";
  rede::instalar_config_rede(cliente);
  // As a client, the pass leaves the queue as it was. The same event goes out once the default
  // configuration is back, so none is lost.
  passar();
  EXPECT_EQ(contar("SELECT COUNT(*) FROM api_eventos WHERE distribuido = 0"), 1);
  EXPECT_EQ(receptor.pedidos().size(), 0u);
  rede::instalar_config_rede({});
  passar();
  EXPECT_EQ(receptor.pedidos().size(), 1u);
}

TEST_F(CicloDeWebhooks, SegredoIlegivelEUmaTentativaFalhadaQueNaoRetemAsOutras) {
  criar({"artigo.alterado"}, true, "/a");
  criar({"artigo.alterado"}, true, "/b");
  // Replaces one stored secret with text that cannot be read; the webhook at /b keeps its own.
  loja.pool().obter().executar("UPDATE api_webhooks SET segredo = 'mcs1:AAAA' WHERE url LIKE '%/a'");
  artigo("R1", "Artigo");
  // The failure is reported on stderr, which is captured here to check the message.
  testing::internal::CaptureStderr();
  passar();
  const std::string saida = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(saida.starts_with("Avisos da API (webhooks): O segredo do aviso automático não pode ser lido")) << saida;
  auto e = linha(
      "SELECT e.estado, e.tentativas, e.codigo_http, e.erro, e.proxima_em FROM api_entregas e "
      "JOIN api_webhooks w ON w.id = e.webhook_id WHERE w.url LIKE '%/a'");
  EXPECT_EQ((*e)["estado"], "PENDENTE");
  EXPECT_EQ((*e)["tentativas"], 1);
  // Zero stands for no HTTP answer: the attempt failed before a request was sent.
  EXPECT_EQ((*e)["codigo_http"], 0);
  EXPECT_TRUE((*e)["erro"].get<std::string>().starts_with("O segredo do aviso automático"));
  EXPECT_EQ((*e)["proxima_em"], local_iso_de_ms(agora_ms() + kMinutoWebhooks));
  ASSERT_EQ(receptor.pedidos().size(), 1u);  // the delivery behind it went
  EXPECT_EQ(receptor.pedidos()[0].primeira_linha, "POST /b HTTP/1.1");
  // Seven attempts behind it make the next failure the eighth and last. A null date counts as due,
  // so the clock need not advance.
  loja.pool().obter().executar("UPDATE api_entregas SET tentativas = 7, proxima_em = NULL WHERE estado = 'PENDENTE'");
  testing::internal::CaptureStderr();
  passar();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(contar("SELECT COUNT(*) FROM api_entregas WHERE estado = 'FALHADA' AND tentativas = 8"), 1);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM api_eventos WHERE pendente = 1"), 0);  // settled in the same pass
}

TEST_F(CicloDeWebhooks, RespostaEnormeLidaSoAteAoLimite) {
  criar({"artigo.alterado"});
  // The receiver keeps sending its body, so the pass ends only if the client stops reading by
  // itself.
  receptor.modo(teste::ReceptorWebhook::Modo::CorpoSemFim);
  artigo("R1", "Artigo");
  passar();
  auto e = linha("SELECT codigo_http, erro FROM api_entregas");
  EXPECT_EQ((*e)["codigo_http"], 500);
  EXPECT_EQ((*e)["erro"], "HTTP 500: " + std::string(200, 'x'));
  EXPECT_LT(receptor.bytes_enviados(), 64u * 1024 * 1024);  // the client left long before the end
}

TEST_F(CicloDeWebhooks, DadosDeCadaTipoDeAviso) {
  criar({"documento.emitido", "artigo.alterado", "stock.alterado"});
  auto c = loja.pool().obter();
  // Tolerates a test database that already has this warehouse.
  c.executar("INSERT OR IGNORE INTO armazens (id, nome) VALUES (2, 'Armazém 2')");
  const int64_t art = artigo("R1", "Artigo");
  c.executar("UPDATE artigos SET preco1 = 1001 WHERE id = ?", {art});
  c.executar("INSERT INTO stock (artigo_id, armazem_id, quantidade) VALUES (?, 2, 12)", {art});
  // The order note's line reserves 5 of the 12 units in warehouse 2, which leaves 12 - 5 = 7
  // available in the stock notice.
  const int64_t ne = teste::inserir_documento(c, "NE", 2);
  teste::inserir_linha(c, ne, art, 5);
  // Deleted before the pass. The payload is read when the notice is sent, so this one goes out
  // with null data.
  const int64_t apagado = artigo("R2", "Apagado");
  c.executar("DELETE FROM artigos WHERE id = ?", {apagado});
  passar();

  // Keyed by event and object, so the checks do not depend on the order of arrival.
  std::map<std::pair<std::string, int64_t>, Json> dados;
  for (const auto& p : receptor.pedidos()) {
    Json corpo = Json::parse(p.corpo);
    const Json& d = corpo["dados"];
    // Null data carries no id; the deleted article is the one case here that produces it.
    int64_t objecto = d.is_null() ? apagado : d["id"].get<int64_t>();
    dados[{corpo["evento"], objecto}] = d;
  }
  // The document, the article, its stock and the deleted article. Creating the first article and
  // changing its price fall under one key.
  ASSERT_EQ(dados.size(), 4u);
  const Json& doc = dados[{"documento.emitido", ne}];
  EXPECT_EQ(doc["url"], "/api/v1/documentos/" + std::to_string(ne));
  EXPECT_EQ(doc["tipo_codigo"], "NE");
  EXPECT_EQ(doc["linhas"].size(), 1u);
  EXPECT_EQ(doc["linhas"][0]["quantidade"], 5.0);
  EXPECT_TRUE(doc.contains("tipo_descricao") && doc.contains("grupo"));

  const Json& a = dados[{"artigo.alterado", art}];
  EXPECT_EQ(a["preco1_iva"], 1141);  // 1001 × 1.14 = 1141.14
  EXPECT_EQ(a["ativo"], true);
  EXPECT_EQ(a["url"], "/api/v1/artigos/" + std::to_string(art));

  const Json& s = dados[{"stock.alterado", art}];
  ASSERT_EQ(s["armazens"].size(), 1u);
  EXPECT_EQ(s["armazens"][0]["armazem_id"], 2);
  EXPECT_EQ(s["armazens"][0]["quantidade"], 12.0);
  EXPECT_EQ(s["armazens"][0]["reservado"], 5.0);
  EXPECT_EQ(s["armazens"][0]["disponivel"], 7.0);
  EXPECT_EQ(s["quantidade"], 12.0);
  EXPECT_EQ(s["disponivel"], 7.0);

  // Looking up an absent key would also give null; the count of four above shows that the notice
  // did arrive.
  const Json& sem_artigo = dados[{"artigo.alterado", apagado}];
  EXPECT_TRUE(sem_artigo.is_null());
}

}  // namespace
}  // namespace mercalo
