/*
 * Tests signing in with a password, from the request through the account's failure counter and
 * lock to the session and the access events it leaves. Most cases call auth.login through the
 * store fixture, then read the utilizadores and acessos tables to see what was recorded. The test
 * clock starts at 10:15 on 2025-03-07 and moves only when a test advances it, so a 15-minute lock
 * ends at 10:30. Failures build up on the account from call to call, so the order of the rows in
 * several case tables matters.
 */
#include <gtest/gtest.h>

#include <thread>

#include "acesso/senhas.h"
#include "apoio/sqlite_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "rpc/despacho.h"
#include "apoio/erro_de_teste.h"

namespace mercalo {
namespace {

using teste::kIncorrectos;

// Gives each test its own store with one account, Ana, whose login is "Ana" and whose password is
// "senha-certa". The tests type the login as "ana", which finds her because case is ignored.
class Entrada : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  int64_t ana = 0;
  void SetUp() override { ana = loja.criar_utilizador(teste::NovoUtilizador("Ana").com_nome("Ana Lima")); }

  Json login(const std::string& l, const std::string& s) { return {{"login", l}, {"senha", s}}; }
  // Dereferences the row without a check, so the id must belong to an existing account.
  Json utilizador(int64_t id) {
    return *loja.pool().obter().linha("SELECT tentativas, bloqueado_ate, ultimo_acesso FROM utilizadores WHERE id = ?",
                                      {id});
  }
  // The access events as "EVENTO|utilizador_id|login|detalhe", oldest first.
  std::vector<std::string> acessos() {
    // COALESCE turns a missing user or detail into the text NULL, so an unknown login reads
    // "FALHA|NULL|ninguem|utilizador inexistente".
    std::vector<std::string> r;
    auto st = loja.pool().obter().consultar(
        "SELECT evento, COALESCE(utilizador_id, 'NULL'), login, COALESCE(detalhe, 'NULL') FROM acessos ORDER BY id");
    while (st.passo()) r.push_back(st.texto(0) + "|" + st.texto(1) + "|" + st.texto(2) + "|" + st.texto(3));
    return r;
  }
  // This is an UPDATE, so it changes a setting that already has a row; for an unknown key it would
  // do nothing and say nothing.
  void politica(const std::string& chave, const std::string& valor) {
    loja.pool().obter().executar("UPDATE config SET valor = ? WHERE chave = ?", {valor, chave});
  }
  // Ana's password stored with the full cost, so concurrent checks overlap as in a shop.
  void senha_de_custo_real() {
    loja.pool().obter().executar("UPDATE utilizadores SET senha_hash = ? WHERE id = ?",
                                 {acesso::hash_senha("senha-certa"), ana});
  }
};

TEST_F(Entrada, SessaoDaEntradaComSenha) {
  // Starts from three old failures and a lock that ran out at 09:00, over an hour before the test
  // clock, so that the sign-in has something to clear.
  loja.pool().obter().executar("UPDATE utilizadores SET tentativas = 3, bloqueado_ate = '2025-03-07T09:00:00' WHERE id = ?",
                               {ana});
  Json s = loja.chamar("auth.login", login("  ana ", "senha-certa"));
  EXPECT_EQ(s["id"], ana);
  EXPECT_EQ(s["nome"], "Ana Lima");
  EXPECT_EQ(s["login"], "Ana");
  EXPECT_EQ(s["perfil"], "CAIXA");
  EXPECT_EQ(s["perfil_descricao"], "Caixa (POS)");
  EXPECT_EQ(s["nivel"], 1);
  EXPECT_EQ(s["permissoes"].size(), 11u);
  EXPECT_EQ(s["bloqueada"], false);
  EXPECT_EQ(s["mudar_senha"], false);
  EXPECT_EQ(loja.chamar("auth.sessao"), s);
  EXPECT_EQ(utilizador(ana), Json({{"tentativas", 0}, {"bloqueado_ate", nullptr}, {"ultimo_acesso", teste::kAgoraDeTeste}}));
  // A successful sign-in records the login as stored in the account, "Ana", and not the "  ana "
  // that was typed. Failures record the typed text.
  EXPECT_EQ(acessos(), std::vector<std::string>{"LOGIN|" + std::to_string(ana) + "|Ana|senha"});
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'LOGIN' AND utilizador_id = ?", {ana}),
            1);
  EXPECT_EQ(loja.estado().sessao_desde(), teste::kAgoraDeTeste);
}

TEST_F(Entrada, EventoPerdidoNaoImpedeAEntrada) {
  // The trigger makes every insert into acessos fail. The failure must still be counted and the
  // right password must still open a session, so losing the event cannot undo either of them.
  teste::mudar_esquema_pelo_teste(loja.pool(),
      "CREATE TRIGGER acessos_recusados BEFORE INSERT ON acessos BEGIN SELECT RAISE(ABORT, 'sem acessos'); END");
  EXPECT_EQ(loja.erro("auth.login", login("ana", "errada")), kIncorrectos);
  EXPECT_EQ(utilizador(ana)["tentativas"], 1);
  EXPECT_EQ(loja.entrar("ana", "senha-certa")["id"], ana);
}

TEST_F(Entrada, SessaoSegueOPerfilEAConta) {
  // The expected numbers show how permissions are worked out: ADMIN gets all 50 even with a list
  // of two, "propria" gets 1 because the unknown name in its own list is dropped, and an account
  // without a list gets the 11 of its profile. Only the value 1 of mudar_senha asks for a new
  // password; 2 does not.
  struct Caso {
    teste::NovoUtilizador u;
    int nivel;
    size_t permissoes;
    bool mudar_senha;
  } casos[] = {
      {teste::NovoUtilizador("chefe").com_perfil("ADMIN").com_permissoes(R"(["clientes","pos.desconto"])"), 3, 50,
       false},
      {teste::NovoUtilizador("gestor").com_perfil("GESTOR"), 2, 40, false},
      {teste::NovoUtilizador("propria").com_permissoes(R"(["clientes","inexistente"])"), 1, 1, false},
      {teste::NovoUtilizador("provisoria").com_mudar_senha(1), 1, 11, true},
      {teste::NovoUtilizador("dois").com_mudar_senha(2), 1, 11, false},
  };
  for (const auto& c : casos) {
    loja.criar_utilizador(c.u);
    Json s = loja.entrar(c.u.login, c.u.senha);
    EXPECT_EQ(s["nivel"], c.nivel) << c.u.login;
    EXPECT_EQ(s["permissoes"].size(), c.permissoes) << c.u.login;
    EXPECT_EQ(s["mudar_senha"], c.mudar_senha) << c.u.login;
  }
}

TEST_F(Entrada, CincoTentativasBloqueiamAContaAteAHora) {
  const std::string bloqueada =
      "Conta bloqueada por 5 tentativas falhadas. Tente de novo às 10:30 ou peça ao administrador para a desbloquear.";
  const std::string durante = "Conta bloqueada por tentativas falhadas até às 10:30. Peça ao administrador para a desbloquear.";
  // Each row is one more attempt on the same account. With a limit of 5, the warning appears once
  // two tries are left, so the third failure says 5 - 3 = 2. The fifth sets the lock and puts the
  // counter back to 0. The trailing space in "senha-certa " makes it wrong, because passwords are
  // not trimmed as logins are.
  struct Caso {
    std::string senha;
    std::string erro;
    int64_t tentativas;
  } casos[] = {
      {"errada", kIncorrectos, 1},
      {"errada", kIncorrectos, 2},
      {"errada", kIncorrectos + " Resta(m) 2 tentativa(s) antes de a conta ser bloqueada.", 3},
      {"senha-certa ", kIncorrectos + " Resta(m) 1 tentativa(s) antes de a conta ser bloqueada.", 4},
      {"errada", bloqueada, 0},
      {"senha-certa", durante, 0},  // not counted, and the lock is not extended
      {"errada", durante, 0},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(loja.erro("auth.login", login("ana", c.senha)), c.erro);
    EXPECT_EQ(utilizador(ana)["tentativas"], c.tentativas);
  }
  EXPECT_EQ(utilizador(ana)["bloqueado_ate"], "2025-03-07T10:30:00");
  std::string id = std::to_string(ana);
  // Seven calls leave eight events, since the fifth failure writes both its FALHA and the
  // BLOQUEIO. Attempts during the lock are still recorded, with their own detail.
  EXPECT_EQ(acessos(), (std::vector<std::string>{
                           "FALHA|" + id + "|ana|senha errada",
                           "FALHA|" + id + "|ana|senha errada",
                           "FALHA|" + id + "|ana|senha errada",
                           "FALHA|" + id + "|ana|senha errada",
                           "FALHA|" + id + "|ana|senha errada",
                           "BLOQUEIO|" + id + "|ana|5 tentativas falhadas; bloqueada até às 10:30",
                           "FALHA|" + id + "|ana|conta bloqueada",
                           "FALHA|" + id + "|ana|conta bloqueada",
                       }));
  // Moves the clock to 10:29:59, when the lock still holds even for the right password. One second
  // later, at exactly 10:30:00, it is over, and the sign-in clears bloqueado_ate.
  relogio::avancar_ms(15 * 60'000 - 1000);
  EXPECT_EQ(loja.erro("auth.login", login("ana", "senha-certa")), durante);
  relogio::avancar_ms(1000);
  EXPECT_EQ(loja.entrar("ana", "senha-certa")["id"], ana);
  EXPECT_EQ(utilizador(ana)["bloqueado_ate"], nullptr);
}

TEST_F(Entrada, PoliticaDaContagem) {
  // A limit of 0 turns locking off while failures go on being counted, here up to 7. With 1440
  // minutes the lock ends at 10:15 the next day, and the message gives the time without the date.
  // With a limit of 4, two failures leave 4 - 2 = 2 tries, enough for the warning.
  struct Caso {
    std::string tentativas, bloqueio_min;
    int falhas;
    std::string ultimo_erro;
    int64_t contadas;
    Json bloqueado_ate;
  } casos[] = {
      {"0", "15", 7, kIncorrectos, 7, nullptr},
      {"1", "15", 1,
       "Conta bloqueada por 1 tentativas falhadas. Tente de novo às 10:30 ou peça ao administrador para a desbloquear.",
       0, "2025-03-07T10:30:00"},
      {"3", "1440", 3,
       "Conta bloqueada por 3 tentativas falhadas. Tente de novo às 10:15 ou peça ao administrador para a desbloquear.",
       0, "2025-03-08T10:15:00"},
      {"4", "15", 2, kIncorrectos + " Resta(m) 2 tentativa(s) antes de a conta ser bloqueada.", 2, nullptr},
  };
  for (const auto& c : casos) {
    // Clears what the previous case left; a lock still in force would refuse the attempts without
    // counting them.
    loja.pool().obter().executar("UPDATE utilizadores SET tentativas = 0, bloqueado_ate = NULL WHERE id = ?", {ana});
    politica("seguranca.tentativas", c.tentativas);
    politica("seguranca.bloqueio_min", c.bloqueio_min);
    std::string e;
    for (int i = 0; i < c.falhas; ++i) e = loja.erro("auth.login", login("ana", "errada"));
    EXPECT_EQ(e, c.ultimo_erro) << c.tentativas;
    EXPECT_EQ(utilizador(ana)["tentativas"], c.contadas) << c.tentativas;
    EXPECT_EQ(utilizador(ana)["bloqueado_ate"], c.bloqueado_ate) << c.tentativas;
  }
}

TEST_F(Entrada, FalhasEmParaleloContamTodas) {
  // With no limit, no attempt is turned away by a lock, so all eight must be counted. A counter
  // read and written back in separate steps could lose some of them.
  politica("seguranca.tentativas", "0");
  constexpr int kN = 8;
  std::vector<std::thread> fios;
  std::atomic<int> recusadas{0};
  for (int i = 0; i < kN; ++i)
    fios.emplace_back([&] {
      // Each thread catches its own Erro, since an exception that leaves a thread's function ends
      // the whole program.
      try {
        rpc::executar_rpc(loja.estado(), "auth.login", login("ana", "errada"));
      } catch (const Erro& e) {
        if (e.mensagem() == kIncorrectos) ++recusadas;
      }
    });
  for (auto& f : fios) f.join();
  EXPECT_EQ(recusadas, kN);
  EXPECT_EQ(utilizador(ana)["tentativas"], kN);
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM acessos WHERE evento = 'FALHA'"), kN);

  // Against a limit, concurrent failures lock the account exactly once.
  politica("seguranca.tentativas", "5");
  // Removes the eight failures counted above, so that the five threads reach the limit of 5
  // exactly.
  loja.pool().obter().executar("UPDATE utilizadores SET tentativas = 0 WHERE id = ?", {ana});
  fios.clear();
  for (int i = 0; i < 5; ++i)
    fios.emplace_back([&] {
      try {
        rpc::executar_rpc(loja.estado(), "auth.login", login("ana", "errada"));
      } catch (const Erro&) {
      }
    });
  for (auto& f : fios) f.join();
  EXPECT_EQ(utilizador(ana)["bloqueado_ate"], "2025-03-07T10:30:00");
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM acessos WHERE evento = 'BLOQUEIO'"), 1);
}

TEST_F(Entrada, RajadaDeSenhasErradasBloqueiaUmaVezENaoContaDuranteOBloqueio) {
  senha_de_custo_real();
  const std::string durante =
      "Conta bloqueada por tentativas falhadas até às 10:30. Peça ao administrador para a desbloquear.";
  // The replies add up to the 20 calls: two plain refusals, the warnings for 2 and 1 tries left,
  // one that sets the lock, and 15 that meet it. Those 15 include attempts that began before the
  // lock was set, so the lock has to be looked at again after the slow password check.
  EXPECT_EQ(loja.rajada(20, "auth.login", login("ana", "errada")),
            (std::map<std::string, int>{
                {kIncorrectos, 2},
                {kIncorrectos + " Resta(m) 2 tentativa(s) antes de a conta ser bloqueada.", 1},
                {kIncorrectos + " Resta(m) 1 tentativa(s) antes de a conta ser bloqueada.", 1},
                {"Conta bloqueada por 5 tentativas falhadas. Tente de novo às 10:30 ou peça ao administrador para a "
                 "desbloquear.",
                 1},
                {durante, 15},
            }));
  EXPECT_EQ(utilizador(ana)["tentativas"], 0);
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM acessos WHERE evento = 'BLOQUEIO'"), 1);
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM acessos WHERE detalhe = 'conta bloqueada'"), 15);
  // Once the lock has run out, the account has its full number of tries.
  relogio::avancar_ms(15 * 60'000);
  // Four failures stay one short of the limit, so they are counted without a new lock.
  for (int i = 0; i < 4; ++i) loja.erro("auth.login", login("ana", "errada"));
  EXPECT_EQ(utilizador(ana)["tentativas"], 4);
}

TEST_F(Entrada, LoginInexistenteVerificaUmaSenhaComoOsOutros) {
  loja.erro("auth.login", login("ninguem", "x"));  // the first also makes the hash nobody holds
  for (const auto& l : {"ninguem", "ana"}) {
    // Resetting here leaves the making of that hash out of the count. Known and unknown logins
    // must each cost one Argon2 run, so the time taken does not tell them apart.
    acesso::repor_corridas_argon2();
    EXPECT_EQ(loja.erro("auth.login", login(l, "errada")), kIncorrectos);
    EXPECT_EQ(acesso::corridas_argon2().feitas, 1u) << l;
  }
}

TEST_F(Entrada, EntradasEmRajadaEsperamAVezDoArgon2) {
  senha_de_custo_real();
  // Without a limit no attempt is cut short by a lock, so all 40 reach the password check.
  politica("seguranca.tentativas", "0");
  acesso::repor_corridas_argon2();
  EXPECT_EQ(loja.rajada(40, "auth.login", login("ana", "errada")), (std::map<std::string, int>{{kIncorrectos, 40}}));
  auto corridas = acesso::corridas_argon2();
  EXPECT_EQ(corridas.feitas, 40u);
  // No more runs overlap than the machine has hardware threads. hardware_concurrency may return 0
  // when it cannot tell, hence the minimum of 1.
  EXPECT_LE(corridas.simultaneas, std::max(1u, std::thread::hardware_concurrency()));
}

TEST_F(Entrada, RecusasSemContagem) {
  int64_t inativa = loja.criar_utilizador(teste::NovoUtilizador("rui").com_ativo(0));
  int64_t loja2 = loja.pool().obter().inserir("INSERT INTO armazens (nome) VALUES ('Filial Norte')");
  int64_t filial = loja.criar_utilizador(teste::NovoUtilizador("eva").com_armazem(loja2));
  // The rows depend on their order: the 1 in rui's second row is the failure from his first, as
  // the right password on an inactive account adds none. That account is reported as inactive only
  // to someone who gives the right password. An empty evento means that nothing is recorded, and
  // id_conta 0 means there is no account to read.
  struct Caso {
    std::string login, senha, erro, evento;
    int64_t id_conta;
    int64_t tentativas;
  } casos[] = {
      {"ninguem", "x", kIncorrectos, "FALHA|NULL|ninguem|utilizador inexistente", 0, 0},
      {"rui", "errada", kIncorrectos, "FALHA|" + std::to_string(inativa) + "|rui|senha errada", inativa, 1},
      {"rui", "senha-certa", "Esta conta está desactivada. Fale com o administrador.",
       "FALHA|" + std::to_string(inativa) + "|rui|conta desactivada", inativa, 1},
      {"eva", "senha-certa", "Este utilizador é da loja «Filial Norte»: entre num posto dessa loja.", "", filial, 0},
  };
  for (const auto& c : casos) {
    loja.pool().obter().executar("DELETE FROM acessos");
    EXPECT_EQ(loja.erro("auth.login", login(c.login, c.senha)), c.erro);
    auto a = acessos();
    EXPECT_EQ(a.empty() ? "" : a.back(), c.evento) << c.login;
    if (c.id_conta) {
      EXPECT_EQ(utilizador(c.id_conta)["tentativas"], c.tentativas) << c.login;
    }
  }
  // None of the refusals may have opened a session.
  EXPECT_FALSE(loja.chamar("auth.sessao").is_object());
}

TEST_F(Entrada, ContaTrocadaNumAparelho) {
  int64_t rui = loja.criar_utilizador(teste::NovoUtilizador("rui").com_nome("Rui Sá"));
  teste::Aparelho tablet{"tablet-1"};
  EXPECT_EQ(loja.chamar_em(tablet, "auth.login", login("ana", "senha-certa"))["id"], ana);
  // A device that holds one account's session refuses another account, even with the right
  // password, until the request carries trocar. Signing in again with the same account needs no
  // such flag.
  EXPECT_EQ(loja.erro_em(tablet, "auth.login", login("rui", "senha-certa")),
            "Conta diferente: este aparelho tem a sessão de Ana Lima.");
  Json com_troca = login("rui", "senha-certa");
  com_troca["trocar"] = true;
  EXPECT_EQ(loja.chamar_em(tablet, "auth.login", com_troca)["id"], rui);
  EXPECT_EQ(loja.chamar_em(tablet, "auth.login", login("rui", "senha-certa"))["id"], rui);  // the same account
  EXPECT_EQ(loja.pool().obter().texto("SELECT detalhe FROM acessos WHERE evento = 'CONTA_TROCADA'"),
            "saiu Ana Lima (Ana) deste aparelho");
  // The desktop window simply replaces its session.
  loja.entrar("ana", "senha-certa");
  EXPECT_EQ(loja.entrar("rui", "senha-certa")["id"], rui);
  // A sign-in through the Internet is labelled as such.
  teste::Aparelho telefone{"telefone", true};
  loja.chamar_em(telefone, "auth.login", login("ana", "senha-certa"));
  // Several sign-ins have been recorded by now, so the descending order picks the latest.
  EXPECT_EQ(loja.pool().obter().texto("SELECT detalhe FROM acessos WHERE evento = 'LOGIN' ORDER BY id DESC"),
            "senha (Internet)");
}

TEST_F(Entrada, AcessosListar) {
  loja.erro("auth.login", login("fantasma", "x"));
  loja.entrar("ana", "senha-certa");
  loja.chamar("auth.logout");
  // This row falls in the last second of the day before, so it must stay out of a listing for
  // 2025-03-07 and appear in one for 2025-03-06. Its posto_id of 7 comes back as a null posto.
  loja.pool().obter().executar(
      "INSERT INTO acessos (data_hora, utilizador_id, login, evento, posto_id) VALUES ('2025-03-06 23:59:59', ?, 'Ana', "
      "'LOGIN', 7)",
      {ana});
  loja.entrar_com({"sistema.auditoria"});
  // Fills in the test day for whichever limit the case leaves out. The filter is taken by value,
  // so the case itself stays unchanged for the failure message.
  auto listar = [&](Json filtro) {
    filtro["de"] = filtro.value("de", "2025-03-07");
    filtro["ate"] = filtro.value("ate", "2025-03-07");
    std::vector<std::string> r;
    for (const auto& l : loja.chamar("acessos.listar", filtro))
      r.push_back(l["evento"].get<std::string>() + ":" + l["utilizador"].get<std::string>());
    return r;
  };
  using V = std::vector<std::string>;
  // Events come newest first, and an empty evento filters nothing. For a login without an account,
  // utilizador shows the text that was typed. Limits in reverse order give an empty list and not
  // an error.
  struct Caso {
    Json filtro;
    V esperado;
  } casos[] = {
      {Json::object(), V{"LOGOUT:Ana Lima", "LOGIN:Ana Lima", "FALHA:fantasma"}},
      {{{"evento", ""}}, V{"LOGOUT:Ana Lima", "LOGIN:Ana Lima", "FALHA:fantasma"}},
      {{{"evento", "LOGIN"}}, V{"LOGIN:Ana Lima"}},
      {{{"utilizador_id", ana}}, V{"LOGOUT:Ana Lima", "LOGIN:Ana Lima"}},
      {{{"de", "2025-03-06"}, {"ate", "2025-03-06"}}, V{"LOGIN:Ana Lima"}},
      {{{"de", "2025-03-08"}, {"ate", "2025-03-06"}}, V{}},
  };
  for (const auto& c : casos) EXPECT_EQ(listar(c.filtro), c.esperado) << c.filtro;
  Json l = loja.chamar("acessos.listar", {{"de", "2025-03-07"}, {"ate", "2025-03-07"}})[0];
  // The id is copied from the reply because its value does not matter here; every other field is
  // compared exactly.
  EXPECT_EQ(l, Json({{"id", l["id"]}, {"data_hora", "2025-03-07 10:15:00"}, {"evento", "LOGOUT"}, {"detalhe", nullptr},
                     {"utilizador", "Ana Lima"}, {"login", "Ana"}, {"posto", "Posto#1"}}));
  EXPECT_EQ(loja.chamar("acessos.listar", {{"de", "2025-03-06"}, {"ate", "2025-03-06"}})[0]["posto"], nullptr);

  // The same listing is refused to a session that lacks sistema.auditoria.
  loja.entrar_com({"clientes"});
  EXPECT_EQ(loja.erro("acessos.listar", {{"de", "2025-03-07"}, {"ate", "2025-03-07"}}),
            "Sem permissão para esta operação.");
}

}  // namespace
}  // namespace mercalo
