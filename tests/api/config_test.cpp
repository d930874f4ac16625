/*
 * Covers the API's settings from the stored config rows to a running server, plus the key list and
 * request log that the settings calls return. The fixture cases go through the RPC entry:
 * api.guardar validates, starts or stops the server and saves, and api.estado reports the result.
 * They compare the answer with the config table and the audit rows, and one also connects over a
 * real socket. The server, its last start error, the published state and the network settings are
 * shared by the process, so TearDown has to put them back.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "api/config.h"
#include "api/servidor.h"
#include "apoio/base_de_teste.h"
#include "apoio/emissao_de_teste.h"
#include "apoio/http_cru.h"
#include "apoio/loja_de_teste.h"
#include "rede/config_rede.h"

namespace mercalo::api {
namespace {

TEST(ConfigApi, ValoresGuardadosComoOsLe) {
  teste::BaseDeTeste base;
  auto lig = base.pool().obter();
  // A new installation: off, port 7800, open to the network.
  auto c = ler_config_api(base.pool());
  EXPECT_FALSE(c.ativo);
  EXPECT_EQ(c.porta, 7800);
  EXPECT_TRUE(c.rede);
  EXPECT_EQ(c.cf_equipa, "");

  // Overwrites an existing key, so the loops below can store one value after another under the
  // same name.
  auto guardar = [&](const char* chave, const std::string& valor) {
    lig.executar("INSERT INTO config (chave, valor) VALUES (?, ?) "
                 "ON CONFLICT(chave) DO UPDATE SET valor = excluded.valor",
                 {chave, valor});
  };
  // Spaces around the number and a plus sign are accepted. Anything outside 1 to 65535, or not a
  // number, falls back to 7800 without an error.
  struct Porta {
    std::string valor;
    uint16_t porta;
  } portas[] = {{"8080 ", 8080}, {"+8080", 8080}, {" 65535", 65535}, {"0", 7800},
                {"70000", 7800}, {"x", 7800},     {"", 7800},         {"-1", 7800}};
  for (const auto& p : portas) {
    guardar("api.porta", p.valor);
    EXPECT_EQ(ler_config_api(base.pool()).porta, p.porta) << "«" << p.valor << "»";
  }
  // Just the exact text "1" turns the API on; " 1" with its space does not. The network flag below
  // mirrors this: just the exact "0" closes it, and other texts leave it open.
  for (std::string ativo : {"true", " 1", "01", "sim"}) {
    guardar("api.ativo", ativo);
    EXPECT_FALSE(ler_config_api(base.pool()).ativo) << ativo;
  }
  guardar("api.ativo", "1");
  EXPECT_TRUE(ler_config_api(base.pool()).ativo);
  for (std::string rede : {"false", "no", " 0", ""}) {
    guardar("api.rede", rede);
    EXPECT_TRUE(ler_config_api(base.pool()).rede) << rede;
  }
  guardar("api.rede", "0");
  guardar("api.cf_equipa", " equipa ");
  guardar("API.CF_AUD", "maiusculas");  // keys are matched exactly
  c = ler_config_api(base.pool());
  EXPECT_FALSE(c.rede);
  // Reading hands back the stored text as it is, spaces included. Trimming belongs to api.guardar,
  // as EquipaCloudflareNormalizada shows.
  EXPECT_EQ(c.cf_equipa, " equipa ");
  EXPECT_EQ(c.cf_aud, "");

  lig.executar("DELETE FROM config WHERE chave = 'api.porta'");
  EXPECT_EQ(ler_config_api(base.pool()).porta, 7800);
}

// A socket listening on 127.0.0.1 at a free port, held for the scope.
class PortaOcupadaApi {
 public:
  PortaOcupadaApi() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    // The port in the zeroed address is 0, which asks the system to pick a free one. getsockname
    // then writes the chosen port into the same structure, so it must run after bind, and the port
    // is read from it last.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(fd_, 1) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      ADD_FAILURE() << "sem porta livre";
    porta_ = ntohs(a.sin_port);
  }
  // Closing the socket gives the port back, which LigarEDesligar counts on.
  ~PortaOcupadaApi() { ::close(fd_); }
  uint16_t porta() const { return porta_; }

 private:
  int fd_;
  uint16_t porta_ = 0;
};

class DefinicoesApiTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    loja.entrar_como_admin();
    // Without a published state api.guardar refuses to turn the API on, as RecusasNaoGuardamNada
    // checks near its end.
    publicar_estado(loja.estado_partilhado());
  }
  void TearDown() override {
    // Stopped first, while the state it serves from is still published. The shop itself is
    // destroyed after TearDown, so no server may be left running by then.
    parar_servidor_api();
    definir_erro_arranque_api(std::nullopt);
    publicar_estado(nullptr);
    rede::instalar_config_rede({});
  }
  // "(nada)" stands for a missing row, which a test can then tell apart from an empty value.
  std::string config(const std::string& chave) {
    return loja.pool().obter().texto("SELECT valor FROM config WHERE chave = ?", {chave}).value_or("(nada)");
  }
  teste::LojaDeTeste loja;
};

TEST_F(DefinicoesApiTeste, LigarEDesligar) {
  // A port that was free a moment ago.
  uint16_t porta = PortaOcupadaApi().porta();
  Json e = loja.chamar("api.guardar", {{"ativo", true}, {"rede", false}, {"porta", porta}});
  EXPECT_EQ(e["a_servir"], porta);
  // Restricted to this machine, the server has no network address to show.
  EXPECT_EQ(e["enderecos"], Json::array());
  EXPECT_EQ(e["erro"], nullptr);
  EXPECT_EQ(e["ativo"], true);
  EXPECT_EQ(e["rede"], false);
  EXPECT_EQ(e["permissoes"].size(), 25u);
  EXPECT_EQ(e["permissoes"][0], (Json{{"id", "api.artigos"}, {"descricao", "Ler artigos, preços e tabelas"},
                                      {"grupo", "Leitura"}}));
  // A health request over a real connection, answered without a key.
  EXPECT_EQ(teste::ClienteCru(porta).trocar("GET /api/v1/saude HTTP/1.1\r\n\r\n").estado, 200);
  // The newest audit row comes first, so this reads the one the last call wrote; the same query is
  // repeated after switching off.
  EXPECT_EQ(loja.pool().obter().texto("SELECT detalhe FROM auditoria WHERE acao = 'API' ORDER BY id DESC"),
            "API ligada na porta " + std::to_string(porta) + " (só esta máquina)");
  EXPECT_EQ(config("api.porta"), std::to_string(porta));
  EXPECT_EQ(config("api.rede"), "0");

  e = loja.chamar("api.guardar", {{"ativo", false}});
  EXPECT_EQ(e["a_servir"], nullptr);
  EXPECT_EQ(e["erro"], nullptr);
  EXPECT_EQ(config("api.ativo"), "0");
  // The port was left out of the second call, so the default was saved over the earlier one.
  // Members left out are reset, not kept.
  EXPECT_EQ(config("api.porta"), "7800");
  EXPECT_EQ(loja.pool().obter().texto("SELECT detalhe FROM auditoria WHERE acao = 'API' ORDER BY id DESC"),
            "API desligada");
  // Connecting must fail now that the server is stopped. The braces matter: with parentheses this
  // statement would declare a variable named porta instead of opening a connection.
  EXPECT_ANY_THROW(teste::ClienteCru{porta});
}

TEST_F(DefinicoesApiTeste, RecusasNaoGuardamNada) {
  // A machine serving network posts on 7799 makes that port unavailable to the API.
  rede::ConfigRede servidor;
  servidor.modo = "servidor";
  servidor.porta = 7799;
  rede::instalar_config_rede(servidor);
  const std::string aud(32, 'a');
  // An empty message marks the case where just the start of the error is compared: 70000 is turned
  // down while the parameters are read, before the rule on ports is reached. The Cloudflare pair
  // is checked even when the API is being switched off. The last two codes fail for different
  // reasons: one has 31 characters, the other has 32 but contains a "g".
  struct Caso {
    Json params;
    std::string mensagem;
  } casos[] = {
      {{{"ativo", true}, {"porta", 1023}}, "Escolha uma porta entre 1024 e 65535."},
      {{{"ativo", true}, {"porta", 70000}}, ""},
      {{{"ativo", true}, {"porta", 7799}},
       "A porta 7799 é a dos postos em rede. Escolha outra para a API (ex.: 7800)."},
      {{{"ativo", false}, {"cf_equipa", "loja.cloudflareaccess.com"}},
       "Para o Cloudflare Access indique o domínio da equipa e o AUD da aplicação (ou deixe os dois vazios)."},
      {{{"ativo", false}, {"cf_equipa", "HTTPS://loja.cloudflareaccess.com"}, {"cf_aud", aud}},
       "O domínio da equipa do Cloudflare Access acaba em «.cloudflareaccess.com» (ex.: "
       "minhaloja.cloudflareaccess.com)."},
      {{{"ativo", false}, {"cf_equipa", "loja.example.com"}, {"cf_aud", aud}},
       "O domínio da equipa do Cloudflare Access acaba em «.cloudflareaccess.com» (ex.: "
       "minhaloja.cloudflareaccess.com)."},
      {{{"ativo", false}, {"cf_equipa", "loja.cloudflareaccess.com"}, {"cf_aud", std::string(31, 'a')}},
       "O AUD da aplicação do Cloudflare Access é um código hexadecimal longo (Application Audience Tag)."},
      {{{"ativo", false}, {"cf_equipa", "loja.cloudflareaccess.com"}, {"cf_aud", std::string(31, 'a') + "g"}},
       "O AUD da aplicação do Cloudflare Access é um código hexadecimal longo (Application Audience Tag)."},
  };
  for (const auto& c : casos) {
    std::string erro = loja.erro("api.guardar", c.params);
    if (c.mensagem.empty())
      EXPECT_TRUE(erro.starts_with("Parâmetros inválidos: ")) << erro;
    else
      EXPECT_EQ(erro, c.mensagem);
  }
  // A new installation already has a row for the port but none for the team, so these are the
  // untouched values.
  EXPECT_EQ(config("api.porta"), "7800");
  EXPECT_EQ(config("api.cf_equipa"), "(nada)");

  rede::ConfigRede cliente;
  cliente.modo = "cliente";
  cliente.servidor = "192.168.1.10";
  rede::instalar_config_rede(cliente);
  EXPECT_EQ(loja.erro("api.guardar", {{"ativo", true}}),
            "Esta máquina é um posto em rede: a API liga-se no servidor, onde está a base de dados.");

  // The client setting has to go first, or its refusal would hide the one about the missing state.
  rede::instalar_config_rede({});
  publicar_estado(nullptr);
  EXPECT_EQ(loja.erro("api.guardar", {{"ativo", true}, {"porta", 7801}}), "Feche e reabra o Mercalo para ligar a API.");
  EXPECT_EQ(*loja.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'API'"), 0);
}

TEST_F(DefinicoesApiTeste, PortaOcupadaFicaComoErro) {
  // Held for the whole test, so the server finds the port taken each time it tries.
  PortaOcupadaApi ocupada;
  std::string erro = loja.erro("api.guardar", {{"ativo", true}, {"rede", false}, {"porta", ocupada.porta()}});
  EXPECT_TRUE(erro.starts_with("Não foi possível abrir a porta " + std::to_string(ocupada.porta()) + " da API: "))
      << erro;
  Json e = loja.chamar("api.estado");
  // The start error is remembered and reported by later calls for the state, while the config rows
  // keep their old values: a server that could not start is not saved as switched on.
  EXPECT_EQ(e["erro"], erro);
  EXPECT_EQ(e["a_servir"], nullptr);
  EXPECT_EQ(config("api.ativo"), "0");
  EXPECT_EQ(config("api.porta"), "7800");
}

TEST_F(DefinicoesApiTeste, EquipaCloudflareNormalizada) {
  const std::string aud = "0123456789abcdefABCDEF0123456789";
  // The team is trimmed, put in lower case and stripped of its scheme and trailing slashes before
  // being stored. The code has exactly 32 hexadecimal characters and keeps its mixed case.
  Json e = loja.chamar("api.guardar",
                       {{"ativo", false}, {"cf_equipa", " https://EQUIPA.cloudflareaccess.com// "}, {"cf_aud", aud}});
  EXPECT_EQ(e["cf_equipa"], "equipa.cloudflareaccess.com");
  EXPECT_EQ(e["cf_aud"], aud);
  EXPECT_EQ(config("api.cf_equipa"), "equipa.cloudflareaccess.com");
}

TEST_F(DefinicoesApiTeste, ChavesNoEcra) {
  int64_t caixa = loja.criar_utilizador(
      teste::NovoUtilizador("caixa").com_perfil("CAIXA").com_permissoes(R"(["vendas.fatura_recibo"])"));
  auto criar = [&](const Json& extra) {
    Json p = {{"nome", "K"}, {"utilizador_id", 1}, {"permissoes", {"api.stock"}}};
    p.merge_patch(extra);
    return loja.chamar("api.chaveCriar", p)["id"].get<int64_t>();
  };
  // The user has vendas.fatura_recibo but not vendas.fatura, so that permission is on the key
  // without taking effect.
  int64_t sem_efeito = criar({{"utilizador_id", caixa}, {"permissoes", {"api.stock", "vendas.fatura"}}});
  int64_t expirada = criar(Json::object());
  // Written straight to the table because creating a key refuses a date that has passed.
  loja.pool().obter().executar("UPDATE api_chaves SET expira_em = '2025-03-06' WHERE id = ?", {expirada});
  int64_t inativa = criar({{"ativa", false}});
  int64_t revogada = criar(Json::object());
  loja.chamar("api.chaveRevogar", {{"id", revogada}});
  int64_t documentos = criar(Json::object());
  // Done after the key exists, since a key cannot be created for an inactive user.
  loja.pool().obter().executar("UPDATE utilizadores SET ativo = 0 WHERE id = ?", {caixa});

  Json e = loja.chamar("api.estado");
  std::map<int64_t, Json> por_id;
  std::vector<int64_t> ordem;
  for (const auto& c : e["chaves"]) {
    por_id[c["id"]] = c;
    ordem.push_back(c["id"]);
  }
  // Newest first, except that revoked keys go to the end: the revoked one has a higher id than
  // three of the keys listed before it.
  EXPECT_EQ(ordem, (std::vector<int64_t>{documentos, inativa, expirada, sem_efeito, revogada}));
  // Json with one string in braces is an array of one element, not a text.
  EXPECT_EQ(por_id[sem_efeito]["sem_efeito"], (Json{"vendas.fatura"}));
  EXPECT_EQ(por_id[sem_efeito]["permissoes"], (Json{"api.stock", "vendas.fatura"}));
  EXPECT_EQ(por_id[sem_efeito]["estado"], "ACTIVA");
  // The key's own state ignores its user: it still reads as active, and the inactive user is
  // reported separately.
  EXPECT_EQ(por_id[sem_efeito]["utilizador_ativo"], 0);
  EXPECT_FALSE(por_id[sem_efeito].contains("u_permissoes"));
  EXPECT_EQ(por_id[expirada]["estado"], "EXPIRADA");
  EXPECT_EQ(por_id[expirada]["sem_efeito"], Json::array());
  EXPECT_EQ(por_id[inativa]["estado"], "INACTIVA");
  EXPECT_EQ(por_id[revogada]["estado"], "REVOGADA");
  EXPECT_EQ(por_id[documentos]["documentos"], 0);
  // The table stores the creator's id; the answer carries the name.
  EXPECT_EQ(por_id[documentos]["criado_por"], loja.pool().obter().texto("SELECT nome FROM utilizadores WHERE id = 1"));
  for (const auto& u : e["utilizadores"]) EXPECT_NE(u["id"], caixa);
  EXPECT_EQ(e["postos"][0]["id"], 1);
}

TEST(DefinicoesApi, DocumentosEmitidosPorChave) {
  teste::LojaDeEmissao loja;
  int64_t chave = loja.chamar("api.chaveCriar", {{"nome", "K"}, {"utilizador_id", 1}, {"permissoes", {"api.stock"}}})["id"];
  for (int i = 0; i < 2; ++i) {
    int64_t doc = loja.emitir({{"tipo", "FT"},
                               {"entidade_id", loja.cliente},
                               {"linhas", {teste::LojaDeEmissao::linha(loja.arroz, 1)}}})["documento"]["id"];
    // The documents are issued without a key, so one is tied to it by hand. The other stays
    // unlinked to show that the count is per key and not a total.
    if (i == 0) loja.pool().obter().executar("UPDATE documentos SET api_chave_id = ? WHERE id = ?", {chave, doc});
  }
  EXPECT_EQ(loja.chamar("api.estado")["chaves"][0]["documentos"], 1);
}

TEST_F(DefinicoesApiTeste, RegistoDePedidos) {
  int64_t chave;
  {
    // A single transaction holds the key and all its log rows. The key's hash is a dummy, as no
    // request is made with it.
    auto tx = db::iniciar_transacao(loja.pool());
    chave = tx.inserir(
        "INSERT INTO api_chaves (nome, prefixo, hash, utilizador_id) VALUES ('K', 'mc_AAAAAAAA', 'h', 1)");
    // 2100 rows go past the 2000 ceiling of the list. Every third row carries the key, 700 in all,
    // and every odd one is a 404, 1050 in all.
    for (int i = 0; i < 2100; ++i)
      tx.executar("INSERT INTO api_pedidos (data_hora, chave_id, ip, metodo, caminho, estado) "
                  "VALUES ('2025-03-07T10:00:00', ?, '1.2.3.4', 'GET', '/api/v1/stock', ?)",
                  {i % 3 == 0 ? std::optional<int64_t>(chave) : std::nullopt, i % 2 == 0 ? 200 : 404});
    tx.commit();
  }
  // The limit is pulled into 1 to 2000 and is 200 when left out.
  EXPECT_EQ(loja.chamar("api.pedidos", {{"limite", 0}}).size(), 1u);
  EXPECT_EQ(loja.chamar("api.pedidos", {{"limite", 5000}}).size(), 2000u);
  EXPECT_EQ(loja.chamar("api.pedidos").size(), 200u);
  Json erros = loja.chamar("api.pedidos", {{"erros", true}, {"limite", 2000}});
  EXPECT_EQ(erros.size(), 1050u);
  for (const auto& r : erros) EXPECT_GE(r["estado"], 400);
  Json da_chave = loja.chamar("api.pedidos", {{"chave_id", chave}, {"limite", 2000}});
  EXPECT_EQ(da_chave.size(), 700u);
  EXPECT_EQ(da_chave[0]["chave"], "K");
  EXPECT_EQ(da_chave[0]["prefixo"], "mc_AAAAAAAA");
  EXPECT_GT(da_chave[0]["id"], da_chave[1]["id"]);
  // An explicit null is not the same as leaving the member out: it is refused instead of taking
  // the default.
  EXPECT_EQ(loja.erro("api.pedidos", {{"erros", nullptr}}).rfind("Parâmetros inválidos: ", 0), 0u);
}

}  // namespace
}  // namespace mercalo::api
