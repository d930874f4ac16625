/*
 * Sends raw HTTP to a running API server and checks who is let in: the key, its state, its address
 * list, its user, its limit per minute and the Cloudflare Access token. A 405 means that every
 * access check was passed, while 401, 403, 429 and 503 tell which kind of check stopped the
 * request. Lock-outs, limits and token dates follow the clock moved by relogio::avancar_ms; the
 * age of the fetched certs follows a separate counter of seconds. Failure counts and fetched certs
 * outlive a test, so the fixtures clear them before use.
 */
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <atomic>

#include "agt/rsa.h"
#include "api/acesso.h"
#include "api/autenticacao.h"
#include "api/servidor.h"
#include "apoio/certificados.h"
#include "apoio/http_cru.h"
#include "apoio/loja_de_teste.h"
#include "apoio/servidores_falsos.h"
#include "core/base64.h"
#include "core/relogio.h"

namespace mercalo::api {
namespace {

// The value of a header in a raw answer's head; none when absent.
std::optional<std::string> cabecalho_da_resposta_crua(const teste::RespostaCrua& r, const std::string& nome) {
  // The line break in front of the name keeps it from matching inside another header's value. The
  // search is case-sensitive, so callers must spell the name as the server does.
  size_t i = r.cabeca.find("\r\n" + nome + ": ");
  if (i == std::string::npos) return std::nullopt;
  // The four extra characters are the line break before the name and the colon and space after it.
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
  // The server shares the state of loja, so it is stopped here, before the fixture's members are
  // destroyed.
  void TearDown() override { parar_servidor_api(); }

  // Creates a key for user 1 and returns its id and its full text. The fields in extra replace or
  // add to the defaults through a merge patch, in which a null would remove a field.
  std::pair<int64_t, std::string> criar_chave(const Json& extra = Json::object()) {
    Json p = {{"nome", "Loja"}, {"utilizador_id", 1}, {"permissoes", {"api.stock"}}};
    p.merge_patch(extra);
    Json r = loja.chamar("api.chaveCriar", p);
    return {r["id"].get<int64_t>(), r["chave"].get<std::string>()};
  }
  // POST /api/v1/saude: a valid key reaches the dispatcher, which answers 405.
  teste::RespostaCrua pedir(const std::string& cabecalhos) {
    // The headers passed in must each end with their own line break, since nothing is added
    // between them and Content-Length.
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

// Covers the answer without a key, then the ways of sending one. The scheme name ignores case and
// extra spaces, and an Authorization header that carries no bearer key gives way to X-API-Key. The
// key itself is exact: the prefix in capitals, a foreign character, one character too many or a
// changed last character are all refused.
TEST_F(AcessoApiTeste, SemChaveECabecalhosAceites) {
  auto r = pedir("");
  EXPECT_EQ(r.estado, 401);
  Json corpo = ler_json_ou_nulo(r.corpo);
  // The request number is not known beforehand, so it is taken from the answer and put into the
  // expected text, which then fixes every other byte of the body.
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
  // It has the shape of a real key, "mc_" and 48 characters, but belongs to none.
  const std::string falsa = "mc_" + std::string(48, 'Z');
  for (int i = 0; i < 20; ++i) EXPECT_EQ(erro_de(pedir_chave(falsa))["codigo"], "chave_invalida") << i;
  relogio::avancar_ms(30'000);
  struct Momento {
    int64_t avanco_ms;
    // The lock-out lasts 600 s. After 30 s there are 570 left, or 9.5 minutes, shown rounded up as
    // 10; after 569 more there is 1 s left, still shown as 1 minute.
    std::string minutos, retry_after;
  } momentos[] = {{0, "10", "570"}, {569'000, "1", "1"}};
  for (const auto& m : momentos) {
    relogio::avancar_ms(m.avanco_ms);
    // The lock-out concerns the address, so the valid key and the request without a key are turned
    // away alike.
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

// Eight rounds of three keys make 24 refusals, more than the twenty that lock an address out. If a
// key that is known but refused counted as invalid, the last rounds would get 429 instead of 401.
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
      // Unlike an unknown key, a recognised one is refused without the WWW-Authenticate header.
      EXPECT_FALSE(cabecalho_da_resposta_crua(r, "WWW-Authenticate"));
    }
  // The expiry day itself is still valid: the key ending on 2025-03-07 is served, while the one
  // that ended the day before was refused.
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
  // Written straight to the table, as a stand for a stored list that cannot be read. Such a list
  // refuses the request instead of being taken as no restriction.
  loja.pool().obter().executar("UPDATE api_chaves SET ips = 'x/1' WHERE id = ?", {id});
  EXPECT_EQ(erro_de(pedir_chave(chave))["mensagem"], "A lista de IPs desta chave é inválida.");

  int64_t ana = loja.criar_utilizador(teste::NovoUtilizador("ana"));
  auto [da_ana, chave_ana] = criar_chave({{"utilizador_id", ana}});
  // The user is switched off after the key was made, which shows that the user's state is looked
  // up at each request.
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
  // 15 s into the minute leave 45 s to wait, in the message as in Retry-After.
  relogio::avancar_ms(15'000);
  auto r = pedir_chave(chave);
  EXPECT_EQ(r.estado, 429);
  EXPECT_EQ(erro_de(r)["codigo"], "limite_pedidos");
  EXPECT_EQ(erro_de(r)["mensagem"], "Limite de 2 pedidos por minuto atingido. Tente daqui a 45 s.");
  EXPECT_EQ(cabecalho_da_resposta_crua(r, "Retry-After"), "45");
  EXPECT_EQ(cabecalho_da_resposta_crua(r, "X-RateLimit-Remaining"), "0");
  Json linha = linha_da_chave(id);
  // The request over the limit is counted as well, unlike those refused for the key's state,
  // address or user.
  EXPECT_EQ(linha["pedidos"], 3);
  EXPECT_EQ(linha["ultimo_ip"], "127.0.0.1");

  relogio::avancar_ms(45'000);  // the next minute
  EXPECT_EQ(cabecalho_da_resposta_crua(pedir_chave(chave), "X-RateLimit-Remaining"), "1");

  // A limit of 0 means no limit, and the X-RateLimit headers are then left out.
  auto [livre, chave_livre] = criar_chave({{"limite_minuto", 0}});
  for (int i = 0; i < 3; ++i) {
    auto sem_limite = pedir_chave(chave_livre);
    EXPECT_EQ(sem_limite.estado, 405);
    EXPECT_FALSE(cabecalho_da_resposta_crua(sem_limite, "X-RateLimit-Limit"));
  }
}

// Cloudflare Access: the team's certs served over local HTTPS by a fake
// with a test authority, tokens signed here with RSA keys made for the test.

std::atomic<int64_t> segundos_monotonicos_de_teste{1000};
// The counter is atomic because the server reads it while handling requests and the test adds to
// it from its own thread. It is not reset between tests, so tests must rely on differences, not on
// its value.
int64_t relogio_monotonico_de_teste() { return segundos_monotonicos_de_teste.load(); }

// OpenSSL allocates the number because bn starts as null, so it has to be freed here. The result
// is big-endian without leading zeros, the form a JWK expects: 65537 would give the three bytes 01
// 00 01.
std::string bytes_de_bn_de_teste(const agt::ChaveRsa& c, const char* parametro) {
  BIGNUM* bn = nullptr;
  EVP_PKEY_get_bn_param(c.bruta(), parametro, &bn);
  std::string r(size_t(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(r.data()));
  BN_free(bn);
  return r;
}

// Publishes only the public half of the key; kid is the name by which a token's header picks it
// from the list.
Json jwk_de_teste(const agt::ChaveRsa& c, const std::string& kid) {
  return {{"kty", "RSA"},
          {"kid", kid},
          {"alg", "RS256"},
          {"n", base64url_codificar(bytes_de_bn_de_teste(c, OSSL_PKEY_PARAM_RSA_N))},
          {"e", base64url_codificar(bytes_de_bn_de_teste(c, OSSL_PKEY_PARAM_RSA_E))}};
}

// The signature is always RS256 over the encoded header and payload, whatever the header claims. A
// test can thus state another algorithm and leave the rest of the token genuine.
std::string token_rs256_de_teste(const agt::ChaveRsa& c, const Json& cabecalho, const Json& carga) {
  std::string assinado = base64url_codificar(cabecalho.dump()) + "." + base64url_codificar(carga.dump());
  return assinado + "." + base64url_codificar(agt::assinar_sha256(c, assinado));
}

class CloudflareApiTeste : public AcessoApiTeste {
 protected:
  // The base SetUp comes first, since creating the key needs the logged-in shop. Certs kept from
  // an earlier test are forgotten because each test has new RSA keys. The API key has no limit per
  // minute, so the many requests of one test meet only the Cloudflare checks.
  void SetUp() override {
    AcessoApiTeste::SetUp();
    esquecer_chaves_cloudflare();
    usar_relogio_monotonico_cloudflare(&relogio_monotonico_de_teste);
    chave = criar_chave({{"limite_minuto", 0}}).second;
    // The team address includes the fake's port and is also the issuer expected in the tokens, so
    // it can only be set once the fake is running.
    equipa = "127.0.0.1:" + std::to_string(certs.porta());
    auto lig = loja.pool().obter();
    lig.executar("INSERT INTO config (chave, valor) VALUES ('api.cf_equipa', ?), ('api.cf_aud', ?)", {equipa, aud});
    definir_certs(200, Json{{"keys", {jwk_de_teste(equipa_rsa, "k1")}}}.dump());
  }
  void TearDown() override {
    usar_relogio_monotonico_cloudflare(nullptr);
    esquecer_chaves_cloudflare();
    AcessoApiTeste::TearDown();
  }
  // The lock is needed because the fake's handler reads both values outside the test's thread.
  void definir_certs(uint16_t estado, std::string corpo) {
    std::lock_guard lk(m);
    certs_estado = estado;
    certs_corpo = std::move(corpo);
  }
  // Each request to the fake is one fetch of the certs, so this count shows whether the kept ones
  // were used.
  size_t buscas() const { return certs.pedidos().size(); }
  // The expiry is set from the current test clock, so a payload must be built after the clock is
  // moved or it may already be out of date.
  Json carga_valida() const {
    return {{"aud", {aud}}, {"iss", "https://" + equipa}, {"exp", agora_unix() + 600}, {"sub", "x"}};
  }
  // Changes are merged over a valid payload, so each token differs from a good one only in the
  // field under test. The signature is made afterwards and stays correct.
  std::string token(const Json& mudancas = Json::object(), const std::string& kid = "k1") const {
    Json carga = carga_valida();
    carga.merge_patch(mudancas);
    return token_rs256_de_teste(equipa_rsa, {{"alg", "RS256"}, {"kid", kid}}, carga);
  }
  // A request that came through Cloudflare, from the address given.
  teste::RespostaCrua pedir_cf(const std::string& extra, const std::string& ip = "198.51.100.7") {
    // A valid API key is always sent along, so the outcome depends on the token and on the address
    // in CF-Connecting-IP, under which refusals are counted.
    return pedir("CF-Ray: 8f00-LIS\r\nCF-Connecting-IP: " + ip + "\r\nX-API-Key: " + chave + "\r\n" + extra);
  }

  const agt::ChaveRsa equipa_rsa = agt::gerar_chave_rsa(2048);
  const agt::ChaveRsa outra_rsa = agt::gerar_chave_rsa(2048);
  const std::string aud = "0123456789abcdef0123456789abcdef";
  std::string chave, equipa;
  std::mutex m;
  uint16_t certs_estado = 200;
  std::string certs_corpo;
  teste::AutoridadeDeTeste autoridade;
  teste::ConfiarEm confiar{autoridade};
  // Declared after the mutex, the answer and the authority that it uses, so these are built before
  // it and destroyed after it.
  teste::ServicoFalso certs{[this](const PedidoHttp& p) {
                              std::lock_guard lk(m);
                              RespostaHttp r;
                              // Any other path gets 404, so a fetch from the wrong place would
                              // fail the tests.
                              r.estado = p.caminho() == "/cdn-cgi/access/certs" ? certs_estado : 404;
                              r.corpo = certs_corpo;
                              return r;
                            },
                            autoridade.emitir()};
};

// The dates allow 60 s of difference: an exp 60 s ago and an nbf 60 s ahead are served, 61 s are
// not. The audience may be one of several, but the issuer must match exactly, even to a final
// slash, and so must the cookie's name. Twelve cases are refused from the same address; as twenty
// refusals lock it out, many more would turn the later answers into 429.
TEST_F(CloudflareApiTeste, TokenVerificado) {
  const int64_t agora = agora_unix();
  const std::string valido = token();
  // Signed with the team's real key, so the stated algorithm is the only thing wrong with it.
  Json hs256 = {{"alg", "HS256"}, {"kid", "k1"}};
  struct Caso {
    std::string cabecalhos;
    std::string razao;  // empty: served
  } casos[] = {
      {"", "falta o JWT"},
      {"Cf-Access-Jwt-Assertion: " + valido + "\r\n", ""},
      {"Cookie: a=b; CF_Authorization=" + valido + "\r\n", ""},
      {"Cookie: a=b; cf_authorization=" + valido + "\r\n", "falta o JWT"},
      {"Cf-Access-Jwt-Assertion: " + valido.substr(0, valido.rfind('.')) + "\r\n", "JWT malformado"},
      {"Cf-Access-Jwt-Assertion: " + valido + ".x\r\n", "JWT malformado"},
      {"Cf-Access-Jwt-Assertion: " + token_rs256_de_teste(equipa_rsa, hs256, carga_valida()) + "\r\n",
       "algoritmo do JWT não aceite"},
      {"Cf-Access-Jwt-Assertion: " + base64url_codificar(R"({"alg":"none"})") + "." +
           base64url_codificar(carga_valida().dump()) + ".\r\n",
       "algoritmo do JWT não aceite"},
      {"Cf-Access-Jwt-Assertion: " + token_rs256_de_teste(outra_rsa, {{"alg", "RS256"}, {"kid", "k1"}}, carga_valida()) +
           "\r\n",
       "assinatura do JWT não confere"},
      {"Cf-Access-Jwt-Assertion: " + token({{"aud", {"outra", aud}}}) + "\r\n", ""},
      {"Cf-Access-Jwt-Assertion: " + token({{"aud", "outra"}}) + "\r\n", "o JWT é de outra aplicação (AUD)"},
      {"Cf-Access-Jwt-Assertion: " + token({{"iss", "https://" + equipa + "/"}}) + "\r\n", "o JWT é de outra equipa"},
      {"Cf-Access-Jwt-Assertion: " + token({{"exp", agora - 60}}) + "\r\n", ""},
      {"Cf-Access-Jwt-Assertion: " + token({{"exp", agora - 61}}) + "\r\n", "JWT expirado"},
      {"Cf-Access-Jwt-Assertion: " + token({{"exp", 1.7e9}}) + "\r\n", "JWT sem validade"},
      {"Cf-Access-Jwt-Assertion: " + token({{"nbf", agora + 60}}) + "\r\n", ""},
      {"Cf-Access-Jwt-Assertion: " + token({{"nbf", agora + 61}}) + "\r\n", "JWT ainda não válido"},
  };
  for (const auto& c : casos) {
    auto r = pedir_cf(c.cabecalhos);
    if (c.razao.empty()) {
      EXPECT_EQ(r.estado, 405) << c.cabecalhos << r.corpo;
    } else {
      EXPECT_EQ(r.estado, 403) << c.cabecalhos;
      EXPECT_EQ(erro_de(r)["codigo"], "cloudflare_access");
      EXPECT_EQ(erro_de(r)["mensagem"], "Pedido sem a autorização do Cloudflare Access: " + c.razao + ".")
          << c.cabecalhos;
    }
  }
  // Without cf-ray and cf-connecting-ip (the local network), no token is asked for.
  EXPECT_EQ(pedir_chave(chave).estado, 405);
  // One fetch served the whole table, refused tokens included.
  EXPECT_EQ(buscas(), 1u);
}

TEST_F(CloudflareApiTeste, ChavesGuardadasERenovadas) {
  const std::string valido = "Cf-Access-Jwt-Assertion: " + token() + "\r\n";
  EXPECT_EQ(pedir_cf(valido).estado, 405);
  // The certs are kept for 3600 s: at 3599 they are still used, and one second more brings the
  // second fetch.
  segundos_monotonicos_de_teste += 3599;
  EXPECT_EQ(pedir_cf(valido).estado, 405);
  EXPECT_EQ(buscas(), 1u);
  segundos_monotonicos_de_teste += 1;
  EXPECT_EQ(pedir_cf(valido).estado, 405);
  EXPECT_EQ(buscas(), 2u);

  // The team signs with a new key: its unknown kid forces one fetch.
  definir_certs(200, Json{{"keys", {jwk_de_teste(equipa_rsa, "k1"), jwk_de_teste(outra_rsa, "k2")}}}.dump());
  Json carga = carga_valida();
  EXPECT_EQ(pedir_cf("Cf-Access-Jwt-Assertion: " +
                     token_rs256_de_teste(outra_rsa, {{"alg", "RS256"}, {"kid", "k2"}}, carga) + "\r\n")
                .estado,
            405);
  EXPECT_EQ(buscas(), 3u);
  // Another unknown kid within 300 s fetches nothing.
  relogio::avancar_ms(299'000);
  // The payload is built anew because the clock has moved by 299 s. With no fetch allowed, the
  // unknown kid ends as a signature that does not match.
  auto r = pedir_cf("Cf-Access-Jwt-Assertion: " +
                    token_rs256_de_teste(outra_rsa, {{"alg", "RS256"}, {"kid", "k3"}}, carga_valida()) + "\r\n");
  EXPECT_EQ(erro_de(r)["mensagem"], "Pedido sem a autorização do Cloudflare Access: assinatura do JWT não confere.");
  EXPECT_EQ(buscas(), 3u);
}

// When the team's keys cannot be had, the request is refused with 503 and not let through. Each
// case reports its own reason although they follow one another, so a failed answer is not kept and
// the next request fetches again. A key of a type other than RSA is skipped, even under the right
// kid.
TEST_F(CloudflareApiTeste, CertsInutilizaveis) {
  struct Caso {
    uint16_t estado;
    std::string corpo, razao;
  } casos[] = {
      {404, "{}", "o Cloudflare Access respondeu 404"},
      {200, "não é json", "resposta ilegível do Cloudflare Access"},
      {200, R"({"keys":[{"kty":"EC","kid":"k1","crv":"P-256","x":"AA","y":"AA"}]})",
       "o Cloudflare Access não devolveu chaves"},
      {200, R"({"keys":{}})", "o Cloudflare Access não devolveu chaves"},
  };
  for (const auto& c : casos) {
    definir_certs(c.estado, c.corpo);
    auto r = pedir_cf("Cf-Access-Jwt-Assertion: " + token() + "\r\n", "203.0.113.50");
    EXPECT_EQ(r.estado, 503);
    EXPECT_EQ(erro_de(r)["codigo"], "cloudflare_access");
    EXPECT_EQ(erro_de(r)["mensagem"], "Não foi possível confirmar o Cloudflare Access: " + c.razao + ".");
  }
  // Every refusal, the 503 ones included, counts toward the lock-out of its
  // address: after twenty, a valid token and key get 429.
  definir_certs(200, Json{{"keys", {jwk_de_teste(equipa_rsa, "k1")}}}.dump());
  // The four 503 answers above and these sixteen refusals make twenty. Good certs were put back
  // first, so the 429 that follows can only come from the count.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(pedir_cf("", "203.0.113.50").estado, 403);
  auto r = pedir_cf("Cf-Access-Jwt-Assertion: " + token() + "\r\n", "203.0.113.50");
  EXPECT_EQ(r.estado, 429);
  EXPECT_EQ(erro_de(r)["codigo"], "demasiadas_falhas");
  // The neighbouring address is served at once, so the lock-out holds for the forwarded client and
  // not for the connection they share.
  EXPECT_EQ(pedir_cf("Cf-Access-Jwt-Assertion: " + token() + "\r\n", "203.0.113.51").estado, 405);
}

}  // namespace
}  // namespace mercalo::api
