#include <gtest/gtest.h>

#include "api/autenticacao.h"
#include "api/servidor.h"
#include "apoio/http_cru.h"
#include "apoio/loja_de_teste.h"
#include "core/relogio.h"

namespace mercalo::api {
namespace {

// The value of a header in a raw answer's head; none when absent.
std::optional<std::string> cabecalho_da_resposta_crua(const teste::RespostaCrua& r, const std::string& nome) {
  size_t i = r.cabeca.find("\r\n" + nome + ": ");
  if (i == std::string::npos) return std::nullopt;
  i += nome.size() + 4;
  return r.cabeca.substr(i, r.cabeca.find("\r\n", i) - i);
}

// The real server on 127.0.0.1, with keys made through the settings methods.
class AcessoApiTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    loja.entrar_como_admin();
    reiniciar_limites_api();
    porta = iniciar_servidor_api(loja.estado_partilhado(), 0, false);
  }
  void TearDown() override { parar_servidor_api(); }

  std::pair<int64_t, std::string> criar_chave(const Json& extra = Json::object()) {
    Json p = {{"nome", "Loja"}, {"utilizador_id", 1}, {"permissoes", {"api.stock"}}};
    p.merge_patch(extra);
    Json r = loja.chamar("api.chaveCriar", p);
    return {r["id"].get<int64_t>(), r["chave"].get<std::string>()};
  }
  // POST /api/v1/saude: a valid key reaches the dispatcher, which answers 405.
  teste::RespostaCrua pedir(const std::string& cabecalhos) {
    return teste::ClienteCru(porta).trocar("POST /api/v1/saude HTTP/1.1\r\n" + cabecalhos + "Content-Length: 0\r\n\r\n");
  }
  teste::RespostaCrua pedir_chave(const std::string& chave, const std::string& extra = "") {
    return pedir("X-API-Key: " + chave + "\r\n" + extra);
  }
  Json erro_de(const teste::RespostaCrua& r) { return ler_json_ou_nulo(r.corpo)["erro"]; }
  Json linha_da_chave(int64_t id) {
    return *loja.pool().obter().linha("SELECT * FROM api_chaves WHERE id = ?", {id});
  }

  teste::LojaDeTeste loja;
  uint16_t porta = 0;
};

TEST_F(AcessoApiTeste, SemChaveECabecalhosAceites) {
  auto r = pedir("");
  EXPECT_EQ(r.estado, 401);
  Json corpo = ler_json_ou_nulo(r.corpo);
  const int64_t pedido = corpo["erro"]["pedido"];
  EXPECT_EQ(r.corpo, R"({"erro":{"codigo":"nao_autenticado","mensagem":"Falta a chave de API: envie «Authorization: )"
                     R"(Bearer mc_…» ou «X-API-Key: mc_…».","pedido":)" +
                         std::to_string(pedido) + "}}");
  EXPECT_EQ(cabecalho_da_resposta_crua(r, "WWW-Authenticate"), "Bearer realm=\"Mercalo\"");

  auto [id, chave] = criar_chave();
  struct Caso {
    std::string cabecalhos;
    uint16_t estado;
  } casos[] = {
      {"Authorization: Bearer " + chave + "\r\n", 405},
      {"Authorization: bEaReR   " + chave + "\r\n", 405},
      {"Authorization: Bearer\r\nX-API-Key: " + chave + "\r\n", 405},
      {"Authorization: Basic dTpw\r\nX-API-Key: " + chave + "\r\n", 405},
      {"X-API-Key: " + chave + "\r\n", 405},
      {"X-API-Key: MC_" + chave.substr(3) + "\r\n", 401},
      {"X-API-Key: " + chave.substr(0, 50) + "-\r\n", 401},
      {"X-API-Key: " + chave + "x\r\n", 401},
      {"X-API-Key: " + chave.substr(0, 50) + (chave[50] == 'a' ? "b" : "a") + "\r\n", 401},
  };
  for (const auto& c : casos) {
    auto resposta = pedir(c.cabecalhos);
    EXPECT_EQ(resposta.estado, c.estado) << c.cabecalhos;
    if (c.estado == 401) {
      EXPECT_EQ(erro_de(resposta)["codigo"], "chave_invalida");
      EXPECT_EQ(cabecalho_da_resposta_crua(resposta, "WWW-Authenticate"), "Bearer realm=\"Mercalo\"");
    }
  }
  auto aceite = pedir_chave(chave);
  EXPECT_EQ(erro_de(aceite)["mensagem"], "O método POST não é aceite em /api/v1/saude.");
  EXPECT_EQ(erro_de(aceite)["codigo"], "metodo_nao_permitido");
}

TEST_F(AcessoApiTeste, BloqueioDepoisDeVinteChavesInvalidas) {
  auto [id, chave] = criar_chave();
  const std::string falsa = "mc_" + std::string(48, 'Z');
  for (int i = 0; i < 20; ++i) EXPECT_EQ(erro_de(pedir_chave(falsa))["codigo"], "chave_invalida") << i;
  relogio::avancar_ms(30'000);
  struct Momento {
    int64_t avanco_ms;
    std::string minutos, retry_after;
  } momentos[] = {{0, "10", "570"}, {569'000, "1", "1"}};
  for (const auto& m : momentos) {
    relogio::avancar_ms(m.avanco_ms);
    for (auto r : {pedir_chave(chave), pedir("")}) {
      EXPECT_EQ(r.estado, 429);
      EXPECT_EQ(erro_de(r)["mensagem"],
                "Demasiadas chaves inválidas deste endereço. Tente daqui a " + m.minutos + " min.");
      EXPECT_EQ(erro_de(r)["codigo"], "demasiadas_falhas");
      EXPECT_EQ(cabecalho_da_resposta_crua(r, "Retry-After"), m.retry_after);
    }
  }
  relogio::avancar_ms(1'000);  // 600 s after the first failure
  EXPECT_EQ(pedir_chave(chave).estado, 405);
  // The lock-out never reaches the key's own counters.
  EXPECT_EQ(linha_da_chave(id)["pedidos"], 1);
}

TEST_F(AcessoApiTeste, ChavesRecusadasNuncaBloqueiam) {
  auto [revogada, chave_revogada] = criar_chave();
  loja.chamar("api.chaveRevogar", {{"id", revogada}});
  auto [inativa, chave_inativa] = criar_chave({{"ativa", false}});
  auto [expirada, chave_expirada] = criar_chave();
  loja.chamar("api.chaveGuardar", {{"id", expirada},
                                   {"nome", "Loja"},
                                   {"utilizador_id", 1},
                                   {"permissoes", {"api.stock"}},
                                   {"expira_em", "2025-03-06"}});
  struct Caso {
    std::string chave, codigo, mensagem;
  } casos[] = {
      {chave_revogada, "chave_revogada", "Esta chave de API foi revogada."},
      {chave_inativa, "chave_inactiva", "Esta chave de API está desactivada."},
      {chave_expirada, "chave_expirada", "Esta chave de API expirou em 2025-03-06."},
  };
  for (int volta = 0; volta < 8; ++volta)
    for (const auto& c : casos) {
      auto r = pedir_chave(c.chave);
      EXPECT_EQ(r.estado, 401);
      EXPECT_EQ(erro_de(r)["codigo"], c.codigo);
      EXPECT_EQ(erro_de(r)["mensagem"], c.mensagem);
      EXPECT_FALSE(cabecalho_da_resposta_crua(r, "WWW-Authenticate"));
    }
  auto [hoje, chave_hoje] = criar_chave({{"expira_em", "2025-03-07"}});
  EXPECT_EQ(pedir_chave(chave_hoje).estado, 405);
  // The log names the identified keys; their usage columns stay untouched.
  EXPECT_EQ(*loja.pool().obter().inteiro("SELECT COUNT(*) FROM api_pedidos WHERE chave_id = ?", {expirada}), 8);
  EXPECT_EQ(linha_da_chave(expirada)["pedidos"], 0);
  EXPECT_EQ(linha_da_chave(hoje)["pedidos"], 1);
}

TEST_F(AcessoApiTeste, EnderecoEUtilizadorDaChave) {
  auto [id, chave] = criar_chave({{"ips", "192.168.1.0/24, 10.0.0.5"}});
  auto r = pedir_chave(chave);
  EXPECT_EQ(r.estado, 403);
  EXPECT_EQ(erro_de(r)["codigo"], "ip_nao_autorizado");
  EXPECT_EQ(erro_de(r)["mensagem"], "O endereço 127.0.0.1 não está autorizado a usar esta chave.");
  // Behind a local proxy the forwarded client is the one checked.
  EXPECT_EQ(pedir_chave(chave, "X-Forwarded-For: 10.0.0.5\r\n").estado, 405);
  EXPECT_EQ(erro_de(pedir_chave(chave, "X-Forwarded-For: 10.0.0.6\r\n"))["mensagem"],
            "O endereço 10.0.0.6 não está autorizado a usar esta chave.");
  loja.pool().obter().executar("UPDATE api_chaves SET ips = 'x/1' WHERE id = ?", {id});
  EXPECT_EQ(erro_de(pedir_chave(chave))["mensagem"], "A lista de IPs desta chave é inválida.");

  int64_t ana = loja.criar_utilizador(teste::NovoUtilizador("ana"));
  auto [da_ana, chave_ana] = criar_chave({{"utilizador_id", ana}});
  loja.pool().obter().executar("UPDATE utilizadores SET ativo = 0 WHERE id = ?", {ana});
  r = pedir_chave(chave_ana);
  EXPECT_EQ(r.estado, 403);
  EXPECT_EQ(erro_de(r)["codigo"], "utilizador_inactivo");
  EXPECT_EQ(erro_de(r)["mensagem"], "O utilizador em nome de quem esta chave age está inactivo.");
  EXPECT_EQ(linha_da_chave(id)["pedidos"], 1);
  EXPECT_EQ(linha_da_chave(da_ana)["pedidos"], 0);
}

TEST_F(AcessoApiTeste, LimitePorMinuto) {
  auto [id, chave] = criar_chave({{"limite_minuto", 2}});
  for (std::string restantes : {"1", "0"}) {
    auto r = pedir_chave(chave);
    EXPECT_EQ(r.estado, 405);
    EXPECT_EQ(cabecalho_da_resposta_crua(r, "X-RateLimit-Limit"), "2");
    EXPECT_EQ(cabecalho_da_resposta_crua(r, "X-RateLimit-Remaining"), restantes);
  }
  relogio::avancar_ms(15'000);
  auto r = pedir_chave(chave);
  EXPECT_EQ(r.estado, 429);
  EXPECT_EQ(erro_de(r)["codigo"], "limite_pedidos");
  EXPECT_EQ(erro_de(r)["mensagem"], "Limite de 2 pedidos por minuto atingido. Tente daqui a 45 s.");
  EXPECT_EQ(cabecalho_da_resposta_crua(r, "Retry-After"), "45");
  EXPECT_EQ(cabecalho_da_resposta_crua(r, "X-RateLimit-Remaining"), "0");
  Json linha = linha_da_chave(id);
  EXPECT_EQ(linha["pedidos"], 3);
  EXPECT_EQ(linha["ultimo_ip"], "127.0.0.1");

  relogio::avancar_ms(45'000);  // the next minute
  EXPECT_EQ(cabecalho_da_resposta_crua(pedir_chave(chave), "X-RateLimit-Remaining"), "1");

  auto [livre, chave_livre] = criar_chave({{"limite_minuto", 0}});
  for (int i = 0; i < 3; ++i) {
    auto sem_limite = pedir_chave(chave_livre);
    EXPECT_EQ(sem_limite.estado, 405);
    EXPECT_FALSE(cabecalho_da_resposta_crua(sem_limite, "X-RateLimit-Limit"));
  }
}

}  // namespace
}  // namespace mercalo::api
