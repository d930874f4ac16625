// The electronic-invoicing methods: the settings and their refusals, the
// state, the queue list, re-sending, corrections and the series requests.
#include <gtest/gtest.h>

#include "apoio/chaves_de_teste.h"
#include "apoio/chaves_fe_de_teste.h"
#include "apoio/fe_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "core/relogio.h"
#include "db/config.h"
#include "segredos/segredos.h"

namespace mercalo::servicos {
namespace {

using teste::inserir_documento_fe;

// Drives the fe.* methods through a test shop, then reads back what they leave in the
// configuration, the secrets, the audit log and the queue or series tables. The fixture signs in
// as administrator before each test; a test about permissions signs in again with fewer rights and
// keeps them to its end. SeriesFe adds a fake AGT and switches the service on against it, so that
// replies can be scripted and requests inspected. Steps inside a test build on one another: saved
// settings, queue rows and the clock carry over to the next call.
struct MetodosFe : ::testing::Test {
  teste::LojaDeTeste loja;
  MetodosFe() { loja.entrar_como_admin(); }
  // Gives the value just as it is stored, so for a secret this is the encrypted form; segredo
  // gives the same entry in plain text.
  std::optional<std::string> config(const char* chave) { return db::ler_config(loja.pool(), chave); }
  std::optional<std::string> segredo(const char* chave) { return segredos::ler_segredo(loja.pool(), chave); }
  // A form that is accepted as it stands. The blanks and line breaks around the texts are
  // deliberate: they let the tests see which fields are trimmed, and the blank establishment shows
  // the default.
  static Json completo() {
    return {{"ativo", true},
            {"ambiente", "HML"},
            {"utilizador", " produtor "},
            {"senha", " s3gredo "},
            {"numero_validacao", " 123/AGT "},
            {"estabelecimento", "  "},
            {"chave_software", teste::kChaveFeSoftware},
            {"chave_contribuinte", "\n\n" + std::string(teste::kChaveFeContribuinte) + "\n\n"}};
  }
};

// Lays each change over a valid form and expects one message. Most rows break several rules at
// once, so the message also proves the order of the checks: environment, validity of the keys
// sent, credentials, validation number, and last the missing keys.
TEST_F(MetodosFe, GuardarRecusasPelaOrdemSemNadaGravar) {
  const std::string curta = "A chave RSA tem de ter pelo menos 2048 bits.";
  const std::string invalida = "Chave privada inválida (PEM PKCS#8 ou PKCS#1).";
  const std::string credenciais = "Indique o utilizador e a senha dados pela AGT ao produtor do software.";
  const std::string validacao = "Indique o número de validação (certificação) do software para a Facturação Electrónica.";
  const std::string chaves = "Carregue a chave do produtor do software e a chave do contribuinte emitida pela AGT.";
  struct Caso {
    Json mudanca;
    std::string erro;
  };
  const Caso casos[] = {
      // Each refusal wins over every later one.
      {{{"ambiente", "prod"}, {"chave_software", teste::kChave1024}, {"utilizador", ""}}, "Ambiente inválido (homologação ou produção)."},
      {{{"ambiente", "PRODUCAO"}}, "Ambiente inválido (homologação ou produção)."},
      {{{"chave_software", teste::kChave1024}, {"chave_contribuinte", "x"}, {"utilizador", ""}}, curta},
      {{{"chave_contribuinte", teste::kChaveEc}, {"utilizador", ""}}, invalida},
      {{{"utilizador", "  "}, {"numero_validacao", ""}, {"chave_software", nullptr}}, credenciais},
      {{{"senha", ""}, {"numero_validacao", ""}}, credenciais},
      {{{"senha", nullptr}, {"numero_validacao", "  "}, {"chave_software", " "}}, credenciais},
      {{{"numero_validacao", "  "}, {"chave_software", " "}}, validacao},
      {{{"chave_software", " "}}, chaves},
      {{{"chave_contribuinte", nullptr}}, chaves},
  };
  for (const auto& caso : casos) {
    Json p = completo();
    // update replaces whole fields, and a null stays in the form as a null instead of removing the
    // field. That is how the rows with nullptr test a key or password sent without a value.
    p.update(caso.mudanca);
    EXPECT_EQ(loja.erro("fe.guardar", p), caso.erro) << caso.mudanca.dump();
  }
  // Checked once after the whole loop: had one refused form been partly written, its user, key or
  // audit row would still be here.
  EXPECT_EQ(config("fe.ativo"), "0");
  EXPECT_FALSE(config("fe.utilizador"));
  EXPECT_FALSE(segredo("fe.chave_software"));
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'FE_CONFIG'"), 0);
  // Even when switching off, the establishment must be present in the form. The next test sends it
  // blank and is accepted, so it is the absence that is refused.
  EXPECT_EQ(loja.erro("fe.guardar", {{"ativo", false}, {"ambiente", "HML"}}).find("estabelecimento") != std::string::npos,
            true);
  // The same form that an administrator can save is refused for a user who may only see reports,
  // and nothing of it is stored.
  loja.entrar_com({"relatorios.ver"});
  EXPECT_NE(loja.erro("fe.guardar", completo()), "");
  EXPECT_FALSE(config("fe.utilizador"));
}

// Saves three times in the same shop: on, on again with a later clock, then off. Each part relies
// on what the one before it stored.
TEST_F(MetodosFe, GuardarLigaGravaCifradoEGuardaODiaDeInicio) {
  loja.chamar("fe.guardar", completo());
  EXPECT_EQ(config("fe.ativo"), "1");
  EXPECT_EQ(config("fe.desde"), "2025-03-07");
  EXPECT_EQ(config("fe.utilizador"), "produtor");
  EXPECT_EQ(config("fe.numero_validacao"), "123/AGT");
  // The form had only blanks here, so the default establishment is stored.
  EXPECT_EQ(config("fe.estabelecimento"), "SEDE");
  EXPECT_EQ(segredo("fe.senha"), " s3gredo ");  // a password is kept as typed
  // Reads the raw entry to show that it is not plain text: the stored value carries the prefix of
  // the encrypted form.
  EXPECT_TRUE(config("fe.senha")->starts_with("mcs1:"));
  EXPECT_TRUE(config("fe.chave_contribuinte")->starts_with("mcs1:"));
  // Trimming takes the whole run of white space at the end, so the constant's own last character
  // goes along with the two line breaks that completo added. Hence the expected text is one
  // character shorter than the constant.
  EXPECT_EQ(segredo("fe.chave_contribuinte"), std::string(teste::kChaveFeContribuinte).substr(
                                                  0, std::string(teste::kChaveFeContribuinte).size() - 1));
  EXPECT_EQ(loja.pool().obter().texto("SELECT detalhe FROM auditoria WHERE acao = 'FE_CONFIG'"),
            "Facturação electrónica ligada (HML)");

  // Switching on again with a blank password and no keys keeps them and the first day.
  relogio::fixar_local("2025-04-01T09:00:00");
  Json p = completo();
  p["senha"] = "";
  // A key left out and a key sent as null both mean that there is no new value. Unlike in the
  // refusals above, this is accepted, because the first save already stored both keys.
  p.erase("chave_software");
  p["chave_contribuinte"] = nullptr;
  p["ambiente"] = "PROD";
  loja.chamar("fe.guardar", p);
  // The clock now stands at 1 April, but the day of the first switch-on is not overwritten.
  EXPECT_EQ(config("fe.desde"), "2025-03-07");
  EXPECT_EQ(segredo("fe.senha"), " s3gredo ");
  EXPECT_TRUE(segredo("fe.chave_software"));

  // Switching off with the other texts blank keeps secrets, product and start day.
  loja.chamar("fe.guardar", {{"ativo", false}, {"ambiente", "HML"}, {"estabelecimento", ""}, {"produto", " "}});
  // With the service off, missing credentials are no longer refused. The user and validation
  // number lose their earlier values, whereas the establishment and product go back to their
  // defaults.
  const std::pair<const char*, const char*> guardados[] = {
      {"fe.ativo", "0"},           {"fe.utilizador", ""}, {"fe.numero_validacao", ""},
      {"fe.estabelecimento", "SEDE"}, {"fe.produto", "Mercalo"}, {"fe.desde", "2025-03-07"}};
  for (const auto& [chave, valor] : guardados) EXPECT_EQ(config(chave), valor) << chave;
  EXPECT_EQ(segredo("fe.senha"), " s3gredo ");
  // Newest row first, because the first save left a row with the same action.
  EXPECT_EQ(loja.pool().obter().texto("SELECT detalhe FROM auditoria WHERE acao = 'FE_CONFIG' ORDER BY id DESC"),
            "Facturação electrónica desligada (HML)");
}

// The state tells only whether each secret exists, as true or false. It is read before and after a
// save to see the flags change.
TEST_F(MetodosFe, EstadoSemSegredos) {
  Json e = loja.chamar("fe.estado");
  EXPECT_EQ(e["ativo"], false);
  EXPECT_EQ(e["senha"], false);
  EXPECT_EQ(e["chave_software"], false);
  EXPECT_EQ(e["produto"], "Mercalo");
  EXPECT_EQ(e["versao"], "1.4.2");
  EXPECT_EQ(e["contagem"], Json::array());
  EXPECT_EQ(e["series_agt"], Json::array());
  loja.chamar("fe.guardar", completo());
  // Stores a plain http address directly, past fe.guardar. The state must not hand it back: the
  // address it reports starts with https.
  db::gravar_config(loja.pool(), "fe.endereco", "http://127.0.0.1:9/x");
  e = loja.chamar("fe.estado");
  EXPECT_EQ(e["senha"], true);
  EXPECT_EQ(e["chave_contribuinte"], true);
  EXPECT_TRUE(e["endereco"].get<std::string>().starts_with("https://"));
  // Searches the whole serialised answer and not single fields, so a password or PEM key leaking
  // through a field added later fails here too.
  EXPECT_EQ(json_compacto(e).find("s3gredo"), std::string::npos);
  EXPECT_EQ(json_compacto(e).find("PRIVATE"), std::string::npos);
  loja.entrar_com({"relatorios.ver"});
  EXPECT_NE(loja.erro("fe.estado"), "");
}

TEST_F(MetodosFe, FilaListadaReenviadaECorrigida) {
  auto c = loja.pool().obter();
  std::vector<int64_t> ids;
  for (const char* estado : {"PENDENTE", "ENVIADO", "VALIDO", "INVALIDO"}) {
    ids.push_back(inserir_documento_fe(c));
    c.executar("INSERT INTO fe_envios (documento_id, estado, request_id) VALUES (?, ?, 'R9')", {ids.back(), estado});
  }
  Json todos = loja.chamar("fe.envios", {{"estado", ""}});
  ASSERT_EQ(todos.size(), 4u);
  EXPECT_EQ(todos[0]["documento_id"], ids[3]);  // newest first
  EXPECT_EQ(todos[0]["estado_doc"], "N");
  EXPECT_EQ(todos[0]["total"], 1140);
  // Called without parameters, the list covers every state.
  EXPECT_EQ(loja.chamar("fe.envios").size(), 4u);
  Json rejeitados = loja.chamar("fe.envios", {{"estado", "INVALIDO"}});
  ASSERT_EQ(rejeitados.size(), 1u);
  EXPECT_EQ(rejeitados[0]["numero_doc"], todos[0]["numero_doc"]);

  const std::string so_pendentes =
      "Só se reenviam documentos pendentes. Um documento rejeitado corrige-se com um documento novo («Corrigir»).";
  EXPECT_EQ(loja.erro("fe.reenviar", {{"documento_id", ids[2]}}), so_pendentes);
  EXPECT_EQ(loja.erro("fe.reenviar", {{"documento_id", ids[3]}}), so_pendentes);
  // Re-sending a sent document returns it to the queue and clears its request id, so 'R9' is no
  // longer tied to it.
  loja.chamar("fe.reenviar", {{"documento_id", ids[1]}});
  EXPECT_EQ(c.linha("SELECT estado, request_id FROM fe_envios WHERE documento_id = ?", {ids[1]}),
            Json({{"estado", "PENDENTE"}, {"request_id", nullptr}}));

  const std::string numero_rejeitado = todos[0]["numero_doc"];
  // Returns the error text of the call, for the refusals below. The successful corrections use
  // chamar instead.
  auto corrigir = [&](int64_t id, const std::string& numero) {
    return loja.erro("fe.corrigir", {{"rejeitado_id", id}, {"numero_novo", numero}});
  };
  // The expected text is taken from documentos.obter, so both methods must report an unknown
  // document in the same words.
  EXPECT_EQ(corrigir(999, "FT T/1"), loja.erro("documentos.obter", {{"id", 999999}}));
  // FT T/1 does not exist either, so this also shows that the state of the first document is
  // checked before the new number.
  EXPECT_EQ(corrigir(ids[0], "FT T/1"), "Só os documentos rejeitados pela AGT se corrigem.");
  // The number is trimmed before it is looked up, as the message shows it without the blanks.
  EXPECT_EQ(corrigir(ids[3], " FT Z/1 "), "O documento FT Z/1 não existe.");
  EXPECT_EQ(corrigir(ids[3], numero_rejeitado), "A correcção tem de ser um documento novo, com outro número.");
  // A new document already sent keeps its state and only gets the link.
  const std::string numero_enviado = todos[2]["numero_doc"];
  // The re-send above left this document pending; it is put back to sent so that a change of state
  // by fe.corrigir would show.
  c.executar("UPDATE fe_envios SET estado = 'ENVIADO' WHERE documento_id = ?", {ids[1]});
  loja.chamar("fe.corrigir", {{"rejeitado_id", ids[3]}, {"numero_novo", numero_enviado}});
  // The link holds the number of the rejected document, not its id.
  EXPECT_EQ(c.linha("SELECT estado, corrige FROM fe_envios WHERE documento_id = ?", {ids[1]}),
            Json({{"estado", "ENVIADO"}, {"corrige", numero_rejeitado}}));
  // A document outside the queue enters it, in the stored environment.
  db::gravar_config(c, "fe.ambiente", "PROD");
  // Inserts the document alone, with no row in fe_envios. The same rejected document is then
  // corrected a second time, which is accepted.
  const int64_t novo = inserir_documento_fe(c, {{"numero_doc", "FT N/1"}});
  loja.chamar("fe.corrigir", {{"rejeitado_id", ids[3]}, {"numero_novo", "FT N/1"}});
  EXPECT_EQ(c.linha("SELECT estado, corrige, ambiente, tentativas FROM fe_envios WHERE documento_id = ?", {novo}),
            Json({{"estado", "PENDENTE"}, {"corrige", numero_rejeitado}, {"ambiente", "PROD"}, {"tentativas", 0}}));
}

// The base constructor has already run when ligar_fe is called, so the shop is open and the
// administrator signed in. Being declared here, the fake AGT is also destroyed before the shop.
struct SeriesFe : MetodosFe {
  teste::AgtFalsa agt;
  SeriesFe() { teste::ligar_fe(loja.pool(), agt, "2025-03-07"); }
};

TEST_F(SeriesFe, SolicitarSerieTornaANovaSeriePadrao) {
  EXPECT_EQ(loja.erro("fe.solicitarSerie", {{"tipo", "GT"}, {"ano", 2025}}),
            "Esse tipo de documento não é comunicado à AGT.");
  // The type is refused before anything is sent.
  EXPECT_TRUE(agt.pedidos().empty());
  auto c = loja.pool().obter();
  // Two defaults for FR, one tied to a posto and one to none. The new series must take the place
  // of both, so the query below finds a single default.
  c.executar("INSERT INTO series (tipo_codigo, serie, padrao, posto_id) VALUES ('FR', 'A', 1, 1), ('FR', 'B', 1, NULL)");
  // The parameters may come as a list, here type, year and contingency, or by name as in the later
  // call. The true becomes the indicator "C" in the request.
  Json r = loja.chamar("fe.solicitarSerie", Json::array({"FR", 2026, true}));
  EXPECT_EQ(r["serie"], "FRAGT2026");
  EXPECT_EQ(r["resultado"]["seriesStatus"], "A");
  auto pedidos = agt.pedidos("solicitarSerie");
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_TRUE(pedidos[0].assinaturas_validas);
  EXPECT_EQ(pedidos[0].corpo["seriesContingencyIndicator"], "C");
  EXPECT_EQ(pedidos[0].corpo["seriesYear"], 2026);
  EXPECT_EQ(pedidos[0].corpo["establishmentNumber"], "SEDE");
  EXPECT_EQ(c.linhas("SELECT serie, padrao FROM series WHERE tipo_codigo = 'FR' AND padrao = 1"),
            Json::parse(R"([{"padrao":1,"serie":"FRAGT2026"}])"));
  // The validity dates are the first and last day of the requested year, 2026, and not of the
  // clock's year.
  EXPECT_EQ(c.linha("SELECT descricao, data_inicio, data_fim, fe_agt, ativa, ultimo_numero FROM series "
                    "WHERE serie = 'FRAGT2026'"),
            Json({{"descricao", "Série AGT 2026 (contingência)"}, {"data_inicio", "2026-01-01"},
                  {"data_fim", "2026-12-31"}, {"fe_agt", 1}, {"ativa", 1}, {"ultimo_numero", 0}}));
  // The same code again: the row keeps its description and becomes the default again.
  c.executar("UPDATE series SET padrao = 0, ativa = 0 WHERE serie = 'FRAGT2026'");
  // No contingency is asked for this time, yet the description still says so: the existing row is
  // reused, and only its default and active marks are set again.
  loja.chamar("fe.solicitarSerie", {{"tipo", "FR"}, {"ano", 2026}});
  EXPECT_EQ(c.linha("SELECT descricao, padrao, ativa FROM series WHERE serie = 'FRAGT2026'"),
            Json({{"descricao", "Série AGT 2026 (contingência)"}, {"padrao", 1}, {"ativa", 1}}));
  // Series A and B also exist for FR but are not listed, as they did not come from the AGT.
  EXPECT_EQ(loja.chamar("fe.estado")["series_agt"],
            Json::parse(R"([{"ativa":1,"padrao":1,"serie":"FRAGT2026","tipo_codigo":"FR"}])"));
}

TEST_F(SeriesFe, RecusasDaAgtNaoMudamAsSeries) {
  auto c = loja.pool().obter();
  c.executar("INSERT INTO series (tipo_codigo, serie, padrao) VALUES ('FT', 'A', 1)");
  // HTTP 200 alone is not success: this reply has a status but no series code, so no series may be
  // created from it.
  agt.responder("solicitarSerie", 200, {{"seriesFEResult", {{"seriesStatus", "A"}}}});
  EXPECT_EQ(loja.erro("fe.solicitarSerie", {{"tipo", "FT"}, {"ano", 2025}}), "A AGT não criou a série (HTTP 200)");
  agt.responder("solicitarSerie", 422,
                {{"errorList", {{{"idError", "E10"}, {"descriptionError", "Ano inválido"}},
                                {{"idError", "E11"}, {"descriptionError", "Outro"}}}}});
  // Each error is written as code and description, and several are joined with a semicolon.
  EXPECT_EQ(loja.erro("fe.solicitarSerie", {{"tipo", "FT"}, {"ano", 2025}}),
            "A AGT não criou a série (HTTP 422): E10 Ano inválido; E11 Outro");
  EXPECT_EQ(c.linhas("SELECT serie, padrao FROM series WHERE tipo_codigo = 'FT'"),
            Json::parse(R"([{"padrao":1,"serie":"A"}])"));
  segredos::gravar_segredo(loja.pool(), "fe.chave_software", "");
  // Counts the requests so far, to show that both refusals below happen before the AGT is
  // contacted.
  const size_t antes = agt.pedidos().size();
  EXPECT_EQ(loja.erro("fe.solicitarSerie", {{"tipo", "FT"}, {"ano", 2025}}),
            "Falta a chave privada do produtor do software (Facturação Electrónica).");
  EXPECT_EQ(loja.erro("fe.listarSeries"), "Falta a chave privada do produtor do software (Facturação Electrónica).");
  EXPECT_EQ(agt.pedidos().size(), antes);
}

// Scripts one reply after another for the same method. Each call to responder sets what the next
// fe.listarSeries receives.
TEST_F(SeriesFe, ListarSeries) {
  const Json series = Json::parse(R"([{"seriesCode":"FT25A","documentType":"FT","seriesYear":2025}])");
  agt.responder("listarSeries", 200, {{"seriesListResult", {{"seriesInfo", series}}}});
  EXPECT_EQ(loja.chamar("fe.listarSeries"), series);
  auto pedido = agt.pedidos("listarSeries").at(0);
  EXPECT_TRUE(pedido.assinaturas_validas);
  EXPECT_EQ(pedido.corpo["taxRegistrationNumber"], "5000000001");
  // This request goes out signed but without a submission identifier.
  EXPECT_FALSE(pedido.corpo.contains("submissionUUID"));
  // The list is also accepted at the top level under this other spelling, which must stay exactly
  // as it is.
  agt.responder("listarSeries", 200, {{"seriresInfo", series}});
  EXPECT_EQ(loja.chamar("fe.listarSeries"), series);
  // A successful reply with neither known name gives an empty list, not an error.
  agt.responder("listarSeries", 200, {{"outra", 1}});
  EXPECT_EQ(loja.chamar("fe.listarSeries"), Json::array());
  // Errors can also arrive under requestErrorList with other field names; they end up in the same
  // code and description form.
  agt.responder("listarSeries", 403, {{"requestErrorList", {{{"errorCode", "E03"}, {"errorDescription", "Sem acesso"}}}}});
  EXPECT_EQ(loja.erro("fe.listarSeries"), "A AGT respondeu HTTP 403: E03 Sem acesso");
  // A body that is not JSON must not break the error handling, so the message keeps just the
  // status.
  agt.responder_texto("listarSeries", 500, "<html>erro</html>");
  EXPECT_EQ(loja.erro("fe.listarSeries"), "A AGT respondeu HTTP 500");
  // Left to the end, since the credentials stay removed for the rest of the test.
  db::gravar_config(loja.pool(), "fe.utilizador", "");
  EXPECT_EQ(loja.erro("fe.listarSeries"), "Faltam as credenciais da AGT para a Facturação Electrónica.");
}

}  // namespace
}  // namespace mercalo::servicos
