// The management methods of webhooks: saving with its checks, the secret,
// the test notice and its signature, deleting, and a delivery sent again.
#include "webhooks/apoio_webhooks.h"
#include "webhooks/metodos.h"

namespace mercalo {
namespace {

using GestaoWebhooks = teste::LojaDeWebhooks;

TEST_F(GestaoWebhooks, GuardarNovoDaSegredoCifradoEAuditoria) {
  const std::string url = receptor.url("/h");
  // The save has to tidy its input: the padded name must come out as "Loja", and the event given
  // twice must be kept once, in the order first given. "ativo" is left out on purpose, so the row
  // also shows that a new webhook starts active.
  Json r = loja.chamar("api.webhookGuardar", {{"nome", " Loja "},
                                              {"url", url},
                                              {"eventos", {"stock.alterado", "stock.alterado", "documento.emitido"}}});
  const std::string segredo = r["segredo"];
  // The search for a stray character starts at index 6, so with 46 characters in all the last 40
  // must be letters or digits.
  EXPECT_EQ(segredo.size(), 46u);
  EXPECT_TRUE(segredo.starts_with(webhooks::kPrefixoSegredoWebhook));
  EXPECT_EQ(segredo.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 6),
            std::string::npos);
  // Read from the table and not through api.webhooks, because the list gives the secret back in
  // plain and would hide the form in which it is stored.
  auto w = linha("SELECT nome, eventos, segredo, ativo FROM api_webhooks WHERE id = ?", {r["id"].get<int64_t>()});
  ASSERT_TRUE(w);
  EXPECT_EQ((*w)["nome"], "Loja");
  EXPECT_EQ((*w)["eventos"], "[\"stock.alterado\",\"documento.emitido\"]");
  EXPECT_TRUE((*w)["segredo"].get<std::string>().starts_with("mcs1:"));
  EXPECT_EQ((*w)["ativo"], 1);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM auditoria WHERE acao = 'API_WEBHOOK' AND utilizador_id = 1 AND detalhe = ?",
                   {"Aviso automático criado: Loja → " + url}),
            1);

  // The list shows the secret in plain; a second secret replaces it.
  Json novo = loja.chamar("api.webhookSegredo", {{"id", r["id"]}});
  EXPECT_NE(novo["segredo"], segredo);
  Json lista = loja.chamar("api.webhooks");
  EXPECT_EQ(lista["webhooks"][0]["segredo"], novo["segredo"]);
  EXPECT_EQ(lista["webhooks"][0]["ativo"], true);
  EXPECT_EQ(lista["eventos"].size(), 4u);

  // A secret from another installation lists as empty text.
  loja.pool().obter().executar("UPDATE api_webhooks SET segredo = 'mcs1:AAAA'");
  // One secret that cannot be read must not make the whole list fail: the webhook is still listed.
  EXPECT_EQ(loja.chamar("api.webhooks")["webhooks"][0]["segredo"], "");
}

TEST_F(GestaoWebhooks, RecusasDeNomeEnderecoEEventos) {
  // 79 letters plus "é" are 80 characters but 81 bytes in UTF-8. This name is accepted below while
  // 81 plain letters are refused, so the limit counts characters, not bytes.
  const std::string nome_80 = std::string(79, 'a') + "é";
  struct Caso {
    std::string nome, url;
    Json eventos;
    std::string erro;  // empty: accepted
  } casos[] = {
      {"Loja", "http://127.0.0.1:1/h", {"ping"}, "Evento desconhecido: ping"},
      {std::string(81, 'a'), "http://x/h", {"stock.alterado"}, "Dê um nome ao aviso (ex.: «Loja online»), até 80 caracteres."},
      {"   ", "http://x/h", {"stock.alterado"}, "Dê um nome ao aviso (ex.: «Loja online»), até 80 caracteres."},
      {"Loja", "ftp://x/h", {"stock.alterado"}, "Indique o endereço completo que recebe os avisos (https://…)."},
      {"Loja", "HTTP://x/h", {"stock.alterado"}, "Indique o endereço completo que recebe os avisos (https://…)."},
      {"Loja", "https://", {"stock.alterado"}, "Indique o endereço completo que recebe os avisos (https://…)."},
      {"Loja", "https://x/a b", {"stock.alterado"}, "Indique o endereço completo que recebe os avisos (https://…)."},
      {"Loja", "https://x/h", Json::array(), "Escolha pelo menos um evento."},
      {nome_80, "https://x", {"artigo.alterado"}, ""},
      {"Loja", " http://y/h ", {"documento.anulado"}, ""},
  };
  for (const auto& c : casos) {
    Json p = {{"nome", c.nome}, {"url", c.url}, {"eventos", c.eventos}};
    // Counted anew for each case, because the webhooks of accepted cases stay in the table and a
    // fixed total would depend on the order of the rows.
    const int64_t antes = contar("SELECT COUNT(*) FROM api_webhooks");
    if (c.erro.empty()) {
      loja.chamar("api.webhookGuardar", p);
      EXPECT_EQ(contar("SELECT COUNT(*) FROM api_webhooks"), antes + 1) << c.url;
    } else {
      EXPECT_EQ(loja.erro("api.webhookGuardar", p), c.erro) << c.nome << " " << c.url;
      EXPECT_EQ(contar("SELECT COUNT(*) FROM api_webhooks"), antes);
    }
  }
  // An id that does not exist is refused; it must not fall back to creating a webhook, although
  // the other fields are valid.
  EXPECT_EQ(loja.erro("api.webhookGuardar", {{"id", 999}, {"nome", "X"}, {"url", "http://x"}, {"eventos", {"stock.alterado"}}}),
            "Registo não encontrado.");
  // Creations are audited with the word "criado", so the accepted cases do not match; the refused
  // save of id 999 must leave no trace here.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM auditoria WHERE acao = 'API_WEBHOOK' AND detalhe LIKE '%alterado%'"), 0);
  // Kept for the end of the test: this login lacks the permission that the calls above rely on.
  loja.entrar_com({"documentos.ver"});
  EXPECT_EQ(loja.erro("api.webhooks"), "Sem permissão para esta operação.");
}

TEST_F(GestaoWebhooks, TestarAssinaEEnviaOPing) {
  Json w = criar({"stock.alterado"}, false);  // an inactive webhook is tested too
  receptor.responder(204);
  Json r = loja.chamar("api.webhookTestar", {{"id", w["id"]}});
  EXPECT_EQ(r, Json({{"aceite", true}, {"codigo_http", 204}, {"erro", nullptr}}));

  auto pedidos = receptor.pedidos();
  ASSERT_EQ(pedidos.size(), 1u);
  const auto& p = pedidos[0];
  EXPECT_EQ(p.primeira_linha, "POST /h HTTP/1.1");
  EXPECT_EQ(p.cabecalho("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(p.cabecalho("X-Mercalo-Evento"), "ping");
  // Only one test has run so far, so the highest id is its delivery. The header and the "id" in
  // the body must both carry this number.
  const int64_t entrega = contar("SELECT MAX(id) FROM api_entregas");
  EXPECT_EQ(p.cabecalho("X-Mercalo-Entrega"), std::to_string(entrega));
  const std::string t = std::to_string(agora_ms() / 1000);
  // The signature is checked over the body exactly as received, before any parsing, since other
  // spacing or key order would change it.
  EXPECT_EQ(p.cabecalho("X-Mercalo-Assinatura"), assinatura_esperada(w["segredo"], t, p.corpo));
  Json corpo = Json::parse(p.corpo);
  EXPECT_EQ(p.corpo, json_compacto(corpo));  // compact, keys in order
  EXPECT_EQ(corpo["dados"], Json({{"mensagem", "Teste de ligação do Mercalo."}}));
  EXPECT_EQ(corpo["evento"], "ping");
  EXPECT_EQ(corpo["id"], entrega);
  EXPECT_TRUE(corpo["criado_em"].is_string());
  // No pass runs in this test, so it is the call itself that settles the ping's event; otherwise a
  // later pass would still find it pending.
  EXPECT_EQ(contar("SELECT pendente FROM api_eventos WHERE tipo = 'ping'"), 0);

  // Against 404 the test fails at once, with the start of the answer.
  const std::string pagina(300, 'p');
  receptor.responder(404, pagina);
  Json f = loja.chamar("api.webhookTestar", {{"id", w["id"]}});
  // The page has 300 characters and the stored error keeps the first 200, after the "HTTP 404: "
  // prefix.
  EXPECT_EQ(f, Json({{"aceite", false}, {"codigo_http", 404}, {"erro", "HTTP 404: " + pagina.substr(0, 200)}}));
  // The accepted ping left its own row, so the newest one must be picked.
  auto e = linha("SELECT estado, tentativas, proxima_em FROM api_entregas ORDER BY id DESC LIMIT 1");
  EXPECT_EQ((*e)["estado"], "FALHADA");
  EXPECT_EQ((*e)["tentativas"], 1);
  // No next attempt is set: a failed ping is final, whereas an ordinary delivery goes back to
  // waiting for another try.
  EXPECT_TRUE((*e)["proxima_em"].is_null());
  EXPECT_EQ(loja.erro("api.webhookTestar", {{"id", 999}}), "Registo não encontrado.");
}

TEST_F(GestaoWebhooks, ReenviarMandaDeNovoComOMesmoIdEDadosActuais) {
  criar({"artigo.alterado"});
  const int64_t art = artigo("R1", "Primeiro nome");
  passar();
  ASSERT_EQ(receptor.pedidos().size(), 1u);
  const int64_t entrega = contar("SELECT id FROM api_entregas");
  EXPECT_EQ(linha("SELECT estado FROM api_entregas")->at("estado"), "ENTREGUE");

  // The passes below must not see the edit as a new event.
  loja.pool().obter().executar("UPDATE artigos SET descricao = 'Segundo nome' WHERE id = ?", {art});
  // The delivered event is already distributed, so it survives this and the delivery can still
  // refer to it. Were the event of the edit left in place, the next pass would create a second
  // delivery and the receiver would count three requests instead of two.
  loja.pool().obter().executar("DELETE FROM api_eventos WHERE distribuido = 0");
  loja.chamar("api.entregaReenviar", {{"id", entrega}});
  // The call only puts the row back in the queue with its attempts at zero; the request goes out
  // in the pass that follows.
  auto e = linha("SELECT estado, tentativas FROM api_entregas WHERE id = ?", {entrega});
  EXPECT_EQ((*e)["estado"], "PENDENTE");
  EXPECT_EQ((*e)["tentativas"], 0);
  passar();
  auto pedidos = receptor.pedidos();
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(pedidos[1].cabecalho("X-Mercalo-Entrega"), std::to_string(entrega));
  Json corpo = Json::parse(pedidos[1].corpo);
  EXPECT_EQ(corpo["id"], entrega);
  // The body is built from the article as it is at sending time, not kept from the first delivery,
  // though the delivery id stays the same.
  EXPECT_EQ(corpo["dados"]["descricao"], "Segundo nome");
  EXPECT_EQ(loja.erro("api.entregaReenviar", {{"id", 999}}), "Registo não encontrado.");
}

TEST_F(GestaoWebhooks, ApagarLevaAsEntregasEOsEventosAssentam) {
  Json w = criar({"artigo.alterado"}, true, "/h");
  receptor.responder(500);
  artigo("R1", "Artigo");
  passar();
  // The answer 500 leaves the delivery to be retried, so its event stays pending. That is the
  // state the deletion has to cope with.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM api_eventos WHERE pendente = 1"), 1);
  EXPECT_EQ(loja.chamar("api.webhooks")["entregas"].size(), 1u);
  EXPECT_TRUE(loja.chamar("api.webhookApagar", {{"id", w["id"]}}).is_null());
  EXPECT_EQ(contar("SELECT COUNT(*) FROM api_entregas"), 0);
  EXPECT_EQ(loja.chamar("api.webhooks")["entregas"].size(), 0u);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM auditoria WHERE acao = 'API_WEBHOOK' AND detalhe = 'Aviso automático apagado: Loja'"), 1);
  // Another webhook keeps the loop working; the orphaned event settles.
  criar({"documento.anulado"});
  passar();
  // The new webhook does not listen to "artigo.alterado", so the old event gains no delivery from
  // it and the pass can close it.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM api_eventos WHERE pendente = 1"), 0);
  EXPECT_EQ(loja.erro("api.webhookApagar", {{"id", 999}}), "Registo não encontrado.");
}

}  // namespace
}  // namespace mercalo
