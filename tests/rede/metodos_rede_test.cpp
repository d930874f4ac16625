// The network settings methods: validation and storing of the settings, the
// test of a client workstation's server, and the state shown on the screen.
#include "rede/metodos_rede.h"

#include <gtest/gtest.h>

#include <fstream>

#include "apoio/canal_falso.h"
#include "apoio/erro_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "core/unicode.h"
#include "rede/cliente_rede.h"
#include "rede/config_rede.h"
#include "rede/servidor_rede.h"
#include "rede/sessoes_remotas.h"

namespace mercalo {
namespace {

// The network settings, the remote sessions and the open server are reached through free functions
// and outlive the fixture. They are therefore reset on both sides of a test, or one test's
// settings would leak into the next.
class MetodosRede : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  std::filesystem::path rede_json() { return loja.estado().pasta_dados / "rede.json"; }
  std::string texto_rede_json() { return teste::ler_ficheiro(rede_json()); }
  // Tests rely on this for both the file and the settings in force: after a refused save they
  // expect config_rede() to show what was stored here.
  void guardar_anterior(const rede::ConfigRede& c) { rede::guardar_config_rede(loja.estado().pasta_dados, c); }

  void SetUp() override {
    rede::esquecer_sais_servidor();
    rede::esvaziar_sessoes_remotas();
    rede::instalar_config_rede({});
    loja.entrar_como_admin();
  }
  void TearDown() override {
    // The server works on loja's state without owning it, so it has to be closed here, while loja
    // still exists.
    rede::fechar_servidor_rede();
    rede::instalar_config_rede({});
    rede::esvaziar_sessoes_remotas();
  }
};

// The fake server is opened only to obtain a port number and is destroyed on return, which leaves
// a port where nothing listens.
uint16_t porta_livre() {
  teste::ServidorCru s([](Ligacao&) {});
  return s.porta();
}

TEST_F(MetodosRede, ModoEDescodificacao) {
  // Modes are matched exactly: "cliente" is accepted elsewhere, "Cliente" is not.
  EXPECT_EQ(loja.erro("rede.guardar", {{"modo", "Cliente"}}), "Modo de rede inválido.");
  EXPECT_EQ(loja.erro("rede.guardar", Json::object()), "Parâmetros inválidos: missing field `modo`");
  EXPECT_FALSE(std::filesystem::exists(rede_json()));
  EXPECT_EQ(loja.chamar("rede.guardar", {{"modo", "local"}, {"porta", 0}, {"web", false}})["estado"]["porta"], 7799);
  EXPECT_FALSE(rede::config_rede().web);
}

TEST_F(MetodosRede, RegraDaChave) {
  const std::string curta = "A chave de rede tem de ter pelo menos 10 caracteres e ser igual em todos os postos. Use «Gerar chave».";
  // In server mode a new key needs ten characters, counted as characters and not bytes. A shorter
  // key already in use may be kept, as "12345678" is, even when sent with a space at the end. That
  // has a limit: "12345" is refused although it is unchanged. Local mode accepts an empty key.
  struct Caso {
    const char* guardada;
    const char* modo;
    const char* enviada;
    bool aceite;
  } casos[] = {
      {"", "local", "", true},
      {"", "servidor", "123456789", false},
      {"", "servidor", "1234567890", true},
      {"", "servidor", "ççççççççç", false},  // nine characters, eighteen bytes
      {"12345678", "servidor", "12345678", true},
      {"12345678", "servidor", "12345678 ", true},
      {"12345678", "servidor", "1234567", false},
      {"12345", "servidor", "12345", false},
  };
  for (const auto& c : casos) {
    guardar_anterior({.modo = "servidor", .chave = c.guardada, .sal = "sal-guardado"});
    Json in = {{"modo", c.modo}, {"chave", c.enviada}};
    if (c.aceite) {
      Json r = loja.chamar("rede.guardar", in);
      // The key is stored without its outer spaces, so "12345678 " ends up as "12345678".
      EXPECT_EQ(rede::config_rede().chave, std::string(aparar_unicode(c.enviada))) << c.enviada;
      EXPECT_EQ(rede::config_rede().sal, "sal-guardado");  // never from the caller
      // No application is recorded in tests: the server waits for a restart.
      if (std::string(c.modo) == "servidor") {
        EXPECT_EQ(r["aviso"], "Feche e reabra a aplicação para abrir o servidor.");
      }
    } else {
      EXPECT_EQ(loja.erro("rede.guardar", in), curta) << c.enviada;
      EXPECT_EQ(rede::config_rede().chave, c.guardada);
    }
  }
}

TEST_F(MetodosRede, PortaZeroEWebGuardado) {
  guardar_anterior({.web = false});
  // A web that is absent and one that is null both leave the stored false alone, while port 0
  // becomes 7799. The explicit values saved after the loop replace both.
  for (const Json& in : {Json{{"modo", "local"}, {"porta", 0}}, Json{{"modo", "local"}, {"porta", 0}, {"web", nullptr}}}) {
    loja.chamar("rede.guardar", in);
    auto lido = rede::carregar_config_rede(loja.estado().pasta_dados);
    EXPECT_EQ(lido.porta, 7799);
    EXPECT_FALSE(lido.web);
  }
  loja.chamar("rede.guardar", {{"modo", "local"}, {"porta", 8100}, {"web", true}});
  EXPECT_TRUE(rede::carregar_config_rede(loja.estado().pasta_dados).web);
  EXPECT_EQ(rede::config_rede().porta, 8100);
}

TEST_F(MetodosRede, ClienteSemServidorNadaMuda) {
  // Keeps the failed connection short. The limit applies beyond this fixture, so the last line of
  // the test puts the defaults back.
  rede::definir_limites_cliente_rede({.ligar = std::chrono::milliseconds(500)});
  rede::ConfigRede anterior{.modo = "local", .porta = 7799, .chave = "chave-antiga-1"};
  guardar_anterior(anterior);
  std::string antes = texto_rede_json();
  EXPECT_EQ(loja.erro("rede.guardar", {{"modo", "cliente"}, {"chave", "chave-da-loja-1"}}),
            "Indique o endereço do servidor (ex.: 192.168.1.10).");
  std::string porta = std::to_string(porta_livre());
  // The port may be written in servidor itself, and the error names that address. The connection
  // is tried before anything is saved, which is why the file and the settings in force must both
  // be unchanged.
  EXPECT_EQ(loja.erro("rede.guardar", {{"modo", "cliente"}, {"servidor", "127.0.0.1:" + porta}, {"chave", "chave-da-loja-1"}}),
            "Sem ligação ao servidor 127.0.0.1:" + porta + ": ligação recusada (o computador respondeu, mas nada escuta nessa porta)");
  EXPECT_EQ(texto_rede_json(), antes);
  EXPECT_EQ(rede::config_rede(), anterior);
  rede::definir_limites_cliente_rede({});
}

TEST_F(MetodosRede, ClienteComServidorETestar) {
  EXPECT_EQ(loja.erro("rede.testar"), "Esta máquina não está configurada como posto cliente.");
  // Answers setup.estado with the company and other methods with workstation 4, echoing the
  // request's id and sealing the reply with the channel's key.
  teste::ServidorCanalFalso fake("sal-testar", "chave-da-loja-1", [](const Json& p, const std::string& chave) {
    Json dados = p["metodo"] == "setup.estado" ? Json{{"inicializado", true}, {"empresa", "Loja Central"}}
                                               : Json{{"atual", {{"id", 4}, {"descricao", "Caixa 4"}}}};
    return teste::resposta_selada(chave, {{"ok", true}, {"id", p["id"]}, {"dados", dados}});
  });
  // Here the port comes in its own member and the key has outer spaces, which must be trimmed
  // before it is used with the server and stored.
  Json r = loja.chamar("rede.guardar", {{"modo", "cliente"},
                                        {"servidor", "127.0.0.1"},
                                        {"porta", fake.porta()},
                                        {"chave", " chave-da-loja-1 "}});
  EXPECT_EQ(r["aviso"], nullptr);
  EXPECT_EQ(rede::carregar_config_rede(loja.estado().pasta_dados).chave, "chave-da-loja-1");
  EXPECT_EQ(r["estado"]["posto"]["id"], 4);  // the workstation came from the server
  EXPECT_EQ(loja.chamar("rede.testar"), Json({{"ok", true}, {"empresa", "Loja Central"}}));
  loja.sair();
  EXPECT_EQ(loja.erro("rede.testar"), teste::kSemSessao);
}

TEST_F(MetodosRede, ServidorAbertoContinuaAteReabrir) {
  rede::ConfigRede servidor{.modo = "servidor", .porta = porta_livre(), .chave = "chave-da-loja-1"};
  guardar_anterior(servidor);
  // The empty first argument makes a pointer that owns nothing: loja keeps the state, and TearDown
  // closes the server before loja goes.
  uint16_t porta = rede::iniciar_servidor_rede(Estado(std::shared_ptr<EstadoApp>(), &loja.estado()), servidor);
  Json r = loja.chamar("rede.guardar", {{"modo", "local"}});
  EXPECT_EQ(r["aviso"], "O servidor continua aberto até fechar e reabrir a aplicação.");
  // The state reports the port that is really open, although modo already reads local.
  EXPECT_EQ(r["estado"]["servidor_activo"], porta);
  EXPECT_EQ(r["estado"]["modo"], "local");
}

TEST_F(MetodosRede, EstadoEsconderChaveELigados) {
  guardar_anterior({.modo = "servidor", .porta = 7800, .chave = "curta12", .sal = "s"});
  teste::Aparelho caixa{.token = "token-do-caixa-2", .posto = 1};
  // Two calls with the same token make one entry with pedidos 2, not two entries. No one signed in
  // on that device, so its utilizador is null.
  loja.chamar_em(caixa, "setup.estado");
  loja.chamar_em(caixa, "setup.estado");
  Json e = loja.chamar("rede.estado");
  EXPECT_EQ(e["chave"], "curta12");
  // "curta12" has seven characters, under the ten a new key needs.
  EXPECT_EQ(e["chave_curta"], true);
  EXPECT_EQ(e["protocolo"], 2);
  EXPECT_EQ(e["servidor_activo"], nullptr);
  EXPECT_EQ(e["porta"], 7800);
  EXPECT_TRUE(e["enderecos"].is_array());
  ASSERT_EQ(e["ligados"].size(), 1u);
  EXPECT_EQ(e["ligados"][0]["pedidos"], 2);
  EXPECT_EQ(e["ligados"][0]["posto_id"], 1);
  EXPECT_EQ(e["ligados"][0]["utilizador"], nullptr);
  loja.entrar_com({"vendas.criar"});
  e = loja.chamar("rede.estado");
  // A user who may not change the settings gets an empty key but is still told that it is short.
  EXPECT_EQ(e["chave"], "");
  EXPECT_EQ(e["chave_curta"], true);
  EXPECT_EQ(loja.erro("rede.guardar", {{"modo", "local"}}), "Sem permissão para esta operação.");
  loja.sair();
  EXPECT_EQ(loja.erro("rede.estado"), teste::kSemSessao);
}

}  // namespace
}  // namespace mercalo
