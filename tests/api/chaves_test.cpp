/*
 * Follows an API key from creation to revocation and checks the rules that decide whether a key is
 * let through. The fixture cases call the RPC services, then read the key row and the audit trail
 * straight from the database, and some also send a request with the secret through the dispatcher
 * to see how it is answered. The plain cases after them need no shop: they check the IP list
 * parser and matcher, the permission filter and the order of the key states. Expected dates rest
 * on a clock standing at 2025-03-07T10:15:00, which the shop supplies and the last case fixes for
 * itself.
 */
#include <gtest/gtest.h>

#include <regex>

#include "api/autenticacao.h"
#include "api/chaves.h"
#include "api/despacho.h"
#include "api/rotas.h"
#include "apoio/sqlite_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "core/cripto.h"
#include "core/relogio.h"
#include "core/texto.h"

namespace mercalo::api {
namespace {

// gtest builds a new fixture object for each case, so a case starts with no keys and no audit rows
// of its own kind; the zero counts below depend on that.
class ChavesApiTeste : public ::testing::Test {
 protected:
  // The key services refuse a session without the system permission, hence the admin login. The
  // reset takes no shop as argument: what it clears lives outside the fixture and would otherwise
  // carry over from one case to the next.
  void SetUp() override {
    loja.entrar_como_admin();
    reiniciar_limites_api();
  }
  // The row is dereferenced unchecked, so the id must exist. Returning the whole row lets a test
  // compare every column at once, as AuditoriaQueFalhaDesfazAChave does.
  Json linha_da_chave(int64_t id) {
    return *loja.pool().obter().linha("SELECT * FROM api_chaves WHERE id = ?", {id});
  }
  int64_t chaves() { return *loja.pool().obter().inteiro("SELECT COUNT(*) FROM api_chaves"); }
  // The answer of POST /api/v1/saude with the key: 405 once the key is accepted.
  RespostaApi pedir_com(const std::string& chave) {
    PedidoApi p;
    // GET on this path answers 200 without a key, so it would tell nothing about one. With POST
    // the key is judged before the method: a refused key gives 401, an accepted one reaches the
    // 405.
    p.metodo = "POST";
    p.caminho = "/api/v1/saude";
    p.cabecalhos["x-api-key"] = chave;
    return encaminhar_pedido_api(loja.estado(), p, "127.0.0.1").resposta;
  }
  teste::LojaDeTeste loja;
};

// A valid set of parameters. Each case changes what it is about, so a refusal can be put down to
// that change.
const Json kChaveApiBase = {{"nome", "Loja"}, {"utilizador_id", 1}, {"permissoes", {"api.stock"}}};

// A merge patch removes a member whose new value is null, so {"limite_minuto", nullptr} sends no
// limit at all rather than a null one. Arrays are replaced whole, not joined. The base is taken by
// value, which leaves the shared constant untouched.
Json chave_api_com(Json base, const Json& mudancas) {
  base.merge_patch(mudancas);
  return base;
}

TEST_F(ChavesApiTeste, CriarGuardaPrefixoHashEAuditoria) {
  // The repeated api.stock is there to be dropped: the stored list keeps the first of each, in the
  // order given.
  Json r = loja.chamar("api.chaveCriar", {{"nome", "Loja"},
                                          {"utilizador_id", 1},
                                          {"permissoes", {"api.stock", "api.stock", "api.artigos"}}});
  const std::string chave = r["chave"];
  EXPECT_TRUE(std::regex_match(chave, std::regex("^mc_[A-Za-z0-9]{48}$"))) << chave;
  // The prefix is "mc_" plus the first 8 of the 48 random characters, 11 in all. It is what the
  // audit text shows in place of the full secret.
  EXPECT_EQ(r["prefixo"], chave.substr(0, 11));
  Json linha = linha_da_chave(r["id"]);
  EXPECT_EQ(linha["prefixo"], chave.substr(0, 11));
  // The hash covers the whole secret, "mc_" included, as lower-level code must do again when it
  // looks a key up.
  EXPECT_EQ(linha["hash"], para_hex(sha256(chave)));
  EXPECT_EQ(linha["permissoes"], R"(["api.stock","api.artigos"])");
  EXPECT_EQ(linha["limite_minuto"], 120);
  EXPECT_EQ(linha["ativa"], 1);
  EXPECT_EQ(linha["criado_por"], 1);
  EXPECT_TRUE(linha["ips"].is_null());
  EXPECT_TRUE(linha["expira_em"].is_null());
  auto detalhe = loja.pool().obter().texto("SELECT detalhe FROM auditoria WHERE acao = 'API_CHAVE'");
  EXPECT_EQ(detalhe, "Chave de API criada: Loja (" + chave.substr(0, 11) + "…)");
  EXPECT_EQ(pedir_com(chave).estado, 405);
}

TEST_F(ChavesApiTeste, DefinicoesRecusadasNaoMudamNada) {
  int64_t inativo = loja.criar_utilizador(teste::NovoUtilizador("parado").com_ativo(0));
  const std::string nome_longo(81, 'a');
  // Each case spoils one member of the valid base. The name is one character over the limit of 80,
  // or nothing but spaces, the no-break space included. 2025-02-30 is not a day of the calendar,
  // while 2025-03-06 is a real one, the day before the shop's clock. Permission ids are compared
  // with their case, so API.stock is unknown.
  struct Caso {
    Json mudancas;
    std::string mensagem;
  } casos[] = {
      {{{"permissoes", Json::array()}}, "Escolha pelo menos uma permissão para a chave."},
      {{{"permissoes", {"api.stock", "API.stock"}}}, "Permissão desconhecida para chaves de API: API.stock"},
      {{{"ips", "10.0.0.0/33"}}, "Rede inválida: 10.0.0.0/33"},
      {{{"ips", "abc/24"}}, "Endereço IP inválido: abc/24"},
      {{{"nome", nome_longo}}, "Dê um nome à chave (ex.: «Loja online»), até 80 caracteres."},
      {{{"nome", " \u00a0 "}}, "Dê um nome à chave (ex.: «Loja online»), até 80 caracteres."},
      {{{"utilizador_id", inativo}}, "Escolha um utilizador activo: a chave age em nome dele."},
      {{{"utilizador_id", 999}}, "Escolha um utilizador activo: a chave age em nome dele."},
      {{{"posto_id", 999}}, "O posto escolhido não existe."},
      {{{"expira_em", "2025-02-30"}}, "Validade inválida (AAAA-MM-DD)."},
      {{{"expira_em", "2025-03-06"}}, "A validade já passou."},
  };
  for (const auto& c : casos) EXPECT_EQ(loja.erro("api.chaveCriar", chave_api_com(kChaveApiBase, c.mudancas)), c.mensagem);
  // A refusal must come before the first write: neither a key nor an audit row may remain.
  EXPECT_EQ(chaves(), 0);
  EXPECT_EQ(*loja.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'API_CHAVE'"), 0);
}

TEST_F(ChavesApiTeste, FormasGuardadas) {
  std::string nome80(40, 'a');
  for (int i = 0; i < 40; ++i) nome80 += "ç";
  // Limits are pulled into 0 to 100000 instead of being refused, and a missing one becomes 120. An
  // address list is split and joined again with ", ". Blank text is stored as null, whereas " , ;
  // " is not blank but holds no address, so it is stored as an empty text. A key may expire on the
  // current day, 2025-03-07.
  struct Caso {
    Json mudancas;
    std::string coluna;
    Json guardado;
  } casos[] = {
      {{{"limite_minuto", 250000}}, "limite_minuto", 100000},
      {{{"limite_minuto", -5}}, "limite_minuto", 0},
      {{{"limite_minuto", nullptr}}, "limite_minuto", 120},
      // 80 characters, 120 bytes: counted as characters.
      {{{"nome", "  " + nome80 + " "}}, "nome", nome80},
      {{{"ips", " 10.0.0.1;192.168.1.0/24,, 10.0.0.2 "}}, "ips", "10.0.0.1, 192.168.1.0/24, 10.0.0.2"},
      {{{"ips", " \u00a0 "}}, "ips", nullptr},
      {{{"ips", " , ; "}}, "ips", ""},
      {{{"expira_em", ""}}, "expira_em", nullptr},
      {{{"expira_em", " 2025-03-07 "}}, "expira_em", "2025-03-07"},
      {{{"ativa", false}}, "ativa", 0},
  };
  // Nearly every pass creates a key with the same name, so names need not be unique.
  for (const auto& c : casos) {
    Json r = loja.chamar("api.chaveCriar", chave_api_com(kChaveApiBase, c.mudancas));
    EXPECT_EQ(linha_da_chave(r["id"])[c.coluna], c.guardado) << c.mudancas.dump();
  }
}

TEST_F(ChavesApiTeste, GuardarRenovarERevogar) {
  // Created inactive and with a limit of 7, both unlike the defaults, so that the renewal below
  // can be seen to leave them alone.
  Json criada = loja.chamar("api.chaveCriar", chave_api_com(kChaveApiBase, {{"ativa", false}, {"limite_minuto", 7}}));
  const int64_t id = criada["id"];
  const std::string antiga = criada["chave"];
  EXPECT_EQ(pedir_com(antiga).corpo, R"({"erro":{"codigo":"chave_inactiva","mensagem":"Esta chave de API está desactivada."}})");

  Json renovada = loja.chamar("api.chaveRenovar", {{"id", id}});
  const std::string nova = renovada["chave"];
  // Renewal swaps the secret inside the same row. The old one no longer matches any hash, so its
  // answer changes from inactive to invalid.
  EXPECT_NE(nova, antiga);
  EXPECT_EQ(renovada["prefixo"], nova.substr(0, 11));
  Json linha = linha_da_chave(id);
  EXPECT_EQ(linha["ativa"], 0);
  EXPECT_EQ(linha["limite_minuto"], 7);
  EXPECT_EQ(linha["hash"], para_hex(sha256(nova)));
  EXPECT_EQ(pedir_com(antiga).corpo, R"({"erro":{"codigo":"chave_invalida","mensagem":"Chave de API inválida."}})");
  EXPECT_EQ(pedir_com(nova).estado, 401);  // still inactive

  // Left-out members take their defaults: active again, 120 a minute; a past date is kept.
  EXPECT_EQ(loja.chamar("api.chaveGuardar", chave_api_com(kChaveApiBase, {{"id", id}, {"nome", "Outra"}, {"expira_em", "2025-01-31"}})),
            (Json{{"id", id}}));
  linha = linha_da_chave(id);
  EXPECT_EQ(linha["ativa"], 1);
  EXPECT_EQ(linha["limite_minuto"], 120);
  // Creating refuses a date that has passed, but saving accepts it, so an expired key can still be
  // edited.
  EXPECT_EQ(linha["expira_em"], "2025-01-31");
  EXPECT_EQ(linha["nome"], "Outra");
  EXPECT_EQ(loja.erro("api.chaveGuardar", kChaveApiBase), "Falta o identificador da chave.");
  EXPECT_EQ(loja.erro("api.chaveGuardar", chave_api_com(kChaveApiBase, {{"id", 99}})), "Registo não encontrado.");
  EXPECT_EQ(loja.erro("api.chaveRenovar", {{"id", 99}}), "Registo não encontrado.");

  EXPECT_EQ(loja.chamar("api.chaveRevogar", {{"id", id}}), (Json{{"id", id}}));
  linha = linha_da_chave(id);
  EXPECT_EQ(linha["ativa"], 0);
  // The moment comes from the shop's clock. A second revocation is refused, so this first date
  // stands.
  EXPECT_EQ(linha["revogada_em"], "2025-03-07T10:15:00");
  EXPECT_EQ(loja.erro("api.chaveRevogar", {{"id", id}}), "A chave não existe ou já foi revogada.");
  EXPECT_EQ(loja.erro("api.chaveGuardar", chave_api_com(kChaveApiBase, {{"id", id}})),
            "Uma chave revogada não se altera: crie uma chave nova.");
  EXPECT_EQ(loja.erro("api.chaveRenovar", {{"id", id}}), "Uma chave revogada não se renova: crie uma chave nova.");

  auto detalhes = loja.pool().obter().linhas("SELECT detalhe FROM auditoria WHERE acao = 'API_CHAVE' ORDER BY id");
  // Create, renew, save and revoke leave one row each; the refused calls in between add none. The
  // assertion stops the test before the rows are indexed.
  ASSERT_EQ(detalhes.size(), 4u);
  // The renewal came before the change of name, so this row says Loja while the later ones say
  // Outra.
  EXPECT_EQ(detalhes[1]["detalhe"], "Segredo da chave de API renovado: Loja (" + nova.substr(0, 11) + "…)");
  EXPECT_EQ(detalhes[2]["detalhe"], "Chave de API alterada: Outra");
  EXPECT_EQ(detalhes[3]["detalhe"], "Chave de API revogada: Outra");
}

TEST_F(ChavesApiTeste, SemPermissaoDoSistemaRecusa) {
  loja.entrar_com({"api.stock"});
  EXPECT_EQ(loja.erro("api.chaveCriar", kChaveApiBase), "Sem permissão para esta operação.");
  // No key 1 exists here, yet the answer speaks of permission: that check runs before the lookup
  // and does not reveal which ids exist.
  EXPECT_EQ(loja.erro("api.chaveRevogar", {{"id", 1}}), "Sem permissão para esta operação.");
  EXPECT_EQ(chaves(), 0);
}

// The key row and its audit row go together: an audit insert that fails
// leaves the key as it was, even when the service runs outside a call's
// transaction, and a renewal never loses the old secret without the new one.
TEST_F(ChavesApiTeste, AuditoriaQueFalhaDesfazAChave) {
  Json criada = loja.chamar("api.chaveCriar", kChaveApiBase);
  const int64_t id = criada["id"];
  const Json antes = linha_da_chave(id);
  // The trigger must come after the first key is made, because that call writes an API_CHAVE row
  // too. Audit rows of other kinds still go in.
  teste::mudar_esquema_pelo_teste(loja.pool(),
      "CREATE TRIGGER teste_auditoria_falha BEFORE INSERT ON auditoria WHEN NEW.acao = 'API_CHAVE' "
      "BEGIN SELECT RAISE(ABORT, 'auditoria recusada'); END");
  auto& e = loja.estado();
  rpc::api::ChaveIn in;
  in.nome = "Nova";
  in.utilizador_id = 1;
  in.permissoes = {"api.artigos"};
  EXPECT_THROW(api_chave_criar(e, in), Erro);
  // Without an id the same input served for creating; with it, the next call edits the existing
  // key.
  in.id = id;
  EXPECT_THROW(api_chave_guardar(e, in), Erro);
  EXPECT_THROW(api_chave_renovar(e, {id}), Erro);
  EXPECT_THROW(api_chave_revogar(e, {id}), Erro);
  EXPECT_EQ(chaves(), 1);
  // Comparing the full row covers name, hash, permissions and revocation date in one go, and the
  // request after it proves that the first secret still works.
  EXPECT_EQ(linha_da_chave(id), antes);
  EXPECT_EQ(pedir_com(criada["chave"]).estado, 405);
  // Through the RPC entry the same.
  EXPECT_NE(loja.erro("api.chaveRenovar", {{"id", id}}), "");
  EXPECT_EQ(linha_da_chave(id), antes);
}

TEST(ListaIpsApi, PedacosRedesEMensagens) {
  struct Caso {
    std::string texto;
    std::string erro;
  } recusas[] = {
      {"10.0.0.0/33", "Rede inválida: 10.0.0.0/33"},
      {"10.0.0.1, 10.0.0.0/", "Rede inválida: 10.0.0.0/"},
      {"10.0.0.0/x", "Rede inválida: 10.0.0.0/x"},
      {"10.0.0.0/-1", "Rede inválida: 10.0.0.0/-1"},
      {"::1/129", "Rede inválida: ::1/129"},
      {"::ffff:10.0.0.5/33", "Rede inválida: ::ffff:10.0.0.5/33"},
      {"abc/24", "Endereço IP inválido: abc/24"},
      {"10.0.0.256", "Endereço IP inválido: 10.0.0.256"},
      {"abc/99999999999999999999", "Rede inválida: abc/99999999999999999999"},
  };
  for (const auto& c : recusas) {
    try {
      ler_lista_ips(c.texto);
      ADD_FAILURE() << c.texto;
    } catch (const Erro& e) {
      EXPECT_EQ(e.mensagem(), c.erro);
    }
  }
  EXPECT_TRUE(ler_lista_ips(" ,;\u00a0 ").empty());
  // The no-break space separates pieces as a comma does, and leading zeros are accepted, so /0008
  // reads as 8. The mapped address becomes IPv4 with prefix 32, a single host, while the 32 of the
  // last piece is a true IPv6 network.
  auto lista = ler_lista_ips("10.0.0.0/0008\u00a0::ffff:10.0.0.5;2001:db8::/32");
  ASSERT_EQ(lista.size(), 3u);
  EXPECT_EQ(lista[0].prefixo, 8);
  EXPECT_FALSE(lista[1].ipv6);
  EXPECT_EQ(lista[1].prefixo, 32);
  EXPECT_TRUE(lista[2].ipv6);
  EXPECT_EQ(lista[2].prefixo, 32);
}

TEST(ListaIpsApi, EnderecoAutorizado) {
  struct Caso {
    std::string lista, ip;
    bool autorizado;
  } casos[] = {
      {"", "203.0.113.9", true},
      {"192.168.1.0/24, 10.0.0.5", "192.168.1.77", true},
      {"192.168.1.0/24, 10.0.0.5", "10.0.0.5", true},
      {"192.168.1.0/24, 10.0.0.5", "10.0.0.6", false},
      {"192.168.1.0/24, 10.0.0.5", "::ffff:10.0.0.5", true},
      {"10.1.2.3/8", "10.200.0.1", true},
      {"10.1.2.3/8", "11.0.0.1", false},
      {"::/0", "2001:db8::1", true},
      {"::/0", "10.0.0.1", false},
      {"0.0.0.0/0", "::1", false},
      {"::ffff:10.0.0.5", "10.0.0.5", true},
      {"2001:db8::/33", "2001:db8:7fff::1", true},
      {"2001:db8::/33", "2001:db8:8000::1", false},
      {"10.0.0.0/31", "10.0.0.1", true},
      {"10.0.0.0/31", "10.0.0.2", false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(ip_autorizado(ler_lista_ips(c.lista), c.ip), c.autorizado) << c.lista << " / " << c.ip;
}

TEST(PermissoesChaveApi, SoAsDoCatalogoQueOUtilizadorTem) {
  using V = std::vector<std::string>;
  // Two filters apply. "x" is not in the catalogue, and artigos.criar is dropped because the user
  // lacks it; api.artigos stays although the user's list does not name it. In the next call
  // sistema.api is dropped even though the user has it, since keys cannot carry it.
  EXPECT_EQ(permissoes_efetivas_chave(R"(["api.artigos","artigos.criar","x"])", V{"artigos.editar"}),
            V{"api.artigos"});
  EXPECT_EQ(permissoes_efetivas_chave(R"(["artigos.criar","api.custos","sistema.api"])",
                                      V{"artigos.criar", "sistema.api"}),
            (V{"artigos.criar", "api.custos"}));
  // Stored text that is not a JSON array of strings yields no permissions and does not throw.
  EXPECT_EQ(permissoes_efetivas_chave(R"(["api.artigos",1])", V{}), V{});
  EXPECT_EQ(permissoes_efetivas_chave("nada", V{}), V{});
  // DefinicoesApiTeste expects the same count in the settings answer, so a new permission changes
  // both tests.
  EXPECT_EQ(PERMISSOES_API.size(), 25u);
  EXPECT_EQ(permissao_api("compras.fatura")->grupo, "Stock e compras");
  EXPECT_EQ(permissao_api("API.stock"), nullptr);

  // An empty result means allowed; otherwise it holds the 403 to send back.
  EXPECT_FALSE(exigir_permissao_api(V{"api.stock"}, "api.stock"));
  auto recusa = exigir_permissao_api(V{"api.artigos"}, "api.stock");
  ASSERT_TRUE(recusa);
  EXPECT_EQ(recusa->estado, 403);
  EXPECT_EQ(recusa->corpo, R"({"erro":{"codigo":"sem_permissao","mensagem":"Sem permissão: «Ler existências e )"
                           R"(movimentos de stock» (api.stock). Dê-a à chave e ao utilizador em nome de quem ela age."}})");
  // An id outside the catalogue has no description, so it stands in for its own.
  EXPECT_EQ(*exigir_permissao_api(V{}, "outra")->erro,
            "Sem permissão: «outra» (outra). Dê-a à chave e ao utilizador em nome de quem ela age.");
}

TEST(EstadoChaveApi, RegrasPorOrdem) {
  // The clock is shared by the process, so it has to be released at the end. The checks between
  // are EXPECT, which do not leave the function early and so cannot skip the release.
  relogio::fixar_local("2025-03-07T10:15:00");
  EXPECT_EQ(estado_chave(std::nullopt, true, "2025-03-07"), "ACTIVA");
  EXPECT_EQ(estado_chave(std::nullopt, true, "2025-03-06"), "EXPIRADA");
  EXPECT_EQ(estado_chave(std::nullopt, true, ""), "ACTIVA");
  // When several states apply, revoked wins over inactive and inactive over expired. The expiry
  // day itself still counts as active, and an empty date means no expiry.
  EXPECT_EQ(estado_chave(std::nullopt, false, "2025-03-06"), "INACTIVA");
  EXPECT_EQ(estado_chave("2025-03-01T09:00:00", true, "2025-03-06"), "REVOGADA");
  relogio::libertar();
}

}  // namespace
}  // namespace mercalo::api
