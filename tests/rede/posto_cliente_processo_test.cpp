// Two real instances on this machine, each with its own data directory: a
// server and a client workstation whose browser door forwards the page's
// calls to it.
#include <gtest/gtest.h>

#include <thread>

#include "apoio/http_cru.h"
#include "apoio/pasta_temporaria.h"
#include "apoio/processo.h"
#include "apoio/servidores_falsos.h"
#include "core/json.h"

namespace mercalo {
namespace {

// An instance and its browser door.
struct Instancia {
  std::unique_ptr<teste::ProcessoMercalo> processo;
  uint16_t porta = 0;
  std::string token;

  Instancia(const std::filesystem::path& pasta, const Json& rede) {
    std::filesystem::create_directories(pasta);
    teste::escrever_ficheiro(pasta / "rede.json", rede.dump());
    processo = std::make_unique<teste::ProcessoMercalo>(pasta, std::vector<std::string>{"--sem-janela", "--porta", "0"});
    if (!processo->esperar_saida("Mercalo a servir em")) return;
    Json j = ler_json(teste::ler_ficheiro(pasta / "porta-janela.json"));
    porta = j["porta"].get<uint16_t>();
    token = j["token"].get<std::string>();
  }
  // {"estado": status, "corpo": answer}
  std::pair<int, Json> chamar(const std::string& metodo, const Json& params = nullptr) {
    teste::ClienteCru c(porta, std::chrono::seconds(30));
    auto r = c.trocar(teste::post_json("/janela/rpc", json_compacto({{"method", metodo}, {"params", params}}),
                                       "Authorization: Bearer " + token + "\r\n"));
    return {r.estado, r.corpo.empty() ? Json() : ler_json(r.corpo)};
  }
};

uint16_t porta_de_rede_livre() {
  teste::ServidorCru s([](Ligacao&) {});
  return s.porta();
}

TEST(PostoClienteProcesso, ClienteArrancaSemServidorEDepoisTrabalhaNele) {
  teste::PastaTemporaria pasta;
  uint16_t porta_rede = porta_de_rede_livre();
  const std::string chave = "chave-da-loja-1";
  // The client first, with its server not yet running: start-up says so and goes on.
  Instancia cliente(pasta / "cliente",
                    {{"modo", "cliente"}, {"porta", porta_rede}, {"servidor", "127.0.0.1"}, {"chave", chave}});
  ASSERT_NE(cliente.porta, 0) << cliente.processo->erros();
  // Up to a minute: a loaded machine running the sanitizer build is slow.
  for (int i = 0; i < 600 && cliente.processo->erros().find("Sem ligação ao servidor: ") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(cliente.processo->erros().find("Sem ligação ao servidor: Sem ligação ao servidor 127.0.0.1: "),
            std::string::npos)
      << cliente.processo->erros();

  Instancia servidor(pasta / "servidor", {{"modo", "servidor"}, {"porta", porta_rede}, {"chave", chave}});
  ASSERT_NE(servidor.porta, 0) << servidor.processo->erros();
  Json inicio = {{"empresa", {{"nome", "Loja Central"}, {"nif", "5000000000"}}},
                 {"admin", {{"nome", "Ana Silva"}, {"login", "ana"}, {"senha", "1234"}}}};
  ASSERT_EQ(servidor.chamar("setup.inicializar", inicio).first, 200);

  // Forwarded: the server's state, not the client's empty database.
  auto estado = cliente.chamar("setup.estado");
  ASSERT_EQ(estado.first, 200) << estado.second;
  EXPECT_EQ(estado.second["inicializado"], true);
  // Local and without a session yet.
  EXPECT_EQ(cliente.chamar("rede.estado").second["erro"], "Sessão inválida. Inicie sessão novamente.");
  auto login = cliente.chamar("auth.login", {{"login", "ana"}, {"senha", "1234"}});
  ASSERT_EQ(login.first, 200) << login.second;
  // The session signed in on the server is now this window's too.
  auto rede = cliente.chamar("rede.estado");
  ASSERT_EQ(rede.first, 200) << rede.second;
  EXPECT_EQ(rede.second["modo"], "cliente");
  EXPECT_EQ(rede.second["chave"], chave);
  // The server lists the client with its calls.
  servidor.chamar("auth.login", {{"login", "ana"}, {"senha", "1234"}});
  auto no_servidor = servidor.chamar("rede.estado");
  ASSERT_EQ(no_servidor.second["ligados"].size(), 1u) << no_servidor.second;
  EXPECT_GE(no_servidor.second["ligados"][0]["pedidos"].get<int64_t>(), 2);
  EXPECT_EQ(no_servidor.second["servidor_activo"], porta_rede);
}

// A client workstation set up as one of the server's workstations sells into
// that workstation's own cash session, not into the server's; it is told when
// the one it picks is already another till's, it cannot pick one the server
// does not have, and it stays that workstation after a restart.
TEST(PostoClienteProcesso, DoisCaixasFicamSeparados) {
  teste::PastaTemporaria pasta;
  uint16_t porta_rede = porta_de_rede_livre();
  const std::string chave = "chave-da-loja-1";
  Instancia servidor(pasta / "servidor", {{"modo", "servidor"}, {"porta", porta_rede}, {"chave", chave}});
  ASSERT_NE(servidor.porta, 0) << servidor.processo->erros();
  Json inicio = {{"empresa", {{"nome", "Loja Central"}, {"nif", "5000000000"}}},
                 {"admin", {{"nome", "Ana Silva"}, {"login", "ana"}, {"senha", "1234"}}}};
  ASSERT_EQ(servidor.chamar("setup.inicializar", inicio).first, 200);
  ASSERT_EQ(servidor.chamar("auth.login", {{"login", "ana"}, {"senha", "1234"}}).first, 200);
  auto novo = servidor.chamar("posto.guardar", {{"descricao", "Caixa 2"}, {"armazem_id", 1}});
  ASSERT_EQ(novo.first, 200) << novo.second;
  const int64_t caixa2 = novo.second["id"].get<int64_t>();
  auto aberto = servidor.chamar("caixa.abrir", {{"valor_inicial", 1000}});
  ASSERT_EQ(aberto.first, 200) << aberto.second;

  const Json rede_cliente = {{"modo", "cliente"}, {"porta", porta_rede}, {"servidor", "127.0.0.1"}, {"chave", chave}};
  auto cliente = std::make_unique<Instancia>(pasta / "cliente", rede_cliente);
  ASSERT_NE(cliente->porta, 0) << cliente->processo->erros();
  ASSERT_EQ(cliente->chamar("auth.login", {{"login", "ana"}, {"senha", "1234"}}).first, 200);

  // The server's workstations, each with the tills already on it.
  Json config = {{"modo", "cliente"}, {"porta", porta_rede}, {"servidor", "127.0.0.1"}, {"chave", chave}};
  auto postos = cliente->chamar("rede.postosServidor", config);
  ASSERT_EQ(postos.first, 200) << postos.second;
  EXPECT_EQ(postos.second, Json::parse(R"([{"descricao":"Posto#1","em_uso":["o próprio servidor"],"id":1},
                                           {"descricao":"Caixa 2","em_uso":[],"id":)" + std::to_string(caixa2) + "}]"));

  config["posto_id"] = 9;
  auto falta = cliente->chamar("rede.guardar", config);
  EXPECT_EQ(falta.second["erro"], "O posto n.º 9 não existe no servidor. Crie-o no servidor, em Configurações → "
                                  "Postos e impressão → «Novo posto», ou escolha o número de um posto que lá exista.");
  config["posto_id"] = caixa2;
  auto guardado = cliente->chamar("rede.guardar", config);
  ASSERT_EQ(guardado.first, 200) << guardado.second;
  EXPECT_EQ(guardado.second["estado"]["posto"]["id"], caixa2);

  // The client's till opens its own cash session beside the server's.
  auto deste = cliente->chamar("caixa.abrir", {{"valor_inicial", 500}});
  ASSERT_EQ(deste.first, 200) << deste.second;
  const Json& sessao_deste = deste.second["sessao"];
  const Json& sessao_servidor = aberto.second["sessao"];
  EXPECT_EQ(sessao_deste["posto_id"], caixa2);
  EXPECT_EQ(sessao_servidor["posto_id"], 1);
  EXPECT_NE(sessao_deste["id"], sessao_servidor["id"]);
  EXPECT_EQ(servidor.chamar("caixa.estado").second["sessao"]["id"], sessao_servidor["id"]);

  // The server lists the client under the workstation its calls run as.
  auto ligados = servidor.chamar("rede.estado").second["ligados"];
  ASSERT_EQ(ligados.size(), 1u) << ligados;
  EXPECT_EQ(ligados[0]["posto_id"], caixa2);
  EXPECT_EQ(ligados[0]["posto_descricao"], "Caixa 2");

  // After a restart the client is still that workstation.
  cliente.reset();
  cliente = std::make_unique<Instancia>(pasta / "cliente", rede_cliente);
  ASSERT_NE(cliente->porta, 0) << cliente->processo->erros();
  ASSERT_EQ(cliente->chamar("auth.login", {{"login", "ana"}, {"senha", "1234"}}).first, 200);
  EXPECT_EQ(cliente->chamar("caixa.estado").second["sessao"]["id"], sessao_deste["id"]);
}

}  // namespace
}  // namespace mercalo
