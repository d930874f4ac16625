/*
 * Exercises the administration of accounts: creating and changing them, listing them, resetting
 * passwords and lifting lockouts. Most tests call a method as administrator and then read the
 * utilizadores row directly, since the answers carry little more than an id. Where an account
 * loses its access or password, devices are signed in beforehand to see which sessions end. Two
 * tests search whole answers and audit rows for traces of hashes, keys and passwords. Each test
 * starts with one administrator, id 1, and the user Ana, whose PIN 1111 serves the uniqueness
 * checks.
 */
#include <gtest/gtest.h>

#include <regex>

#include "acesso/senhas.h"
#include "apoio/dois_passos_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "core/relogio.h"

namespace mercalo {
namespace {

const std::string kPin = "O PIN deve ter entre 4 e 8 dígitos.";
// Expected both when the last active administrator is deactivated and when that account is given
// another profile.
const std::string kUltimoAdmin =
    "Este é o único administrador activo: crie ou active outro antes de lhe retirar o acesso.";

class Utilizadores : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  int64_t ana = 0;
  void SetUp() override {
    ana = loja.criar_utilizador(teste::NovoUtilizador("ana").com_nome("Ana Lima").com_pin("1111"));
    loja.entrar_como_admin();
  }
  // Builds a request that is valid by itself, so a case states only what it changes. Keys in extra
  // replace the defaults, and a null stays in the request as null. To send a request without a
  // field, the caller must erase it afterwards.
  static Json novo(const std::string& login, Json extra = Json::object()) {
    Json p = {{"nome", "Nome de " + login}, {"login", login}, {"perfil", "CAIXA"}, {"senha", "boa-senha-1"}};
    p.update(extra);
    return p;
  }
  // Dereferences the result, so the id must exist.
  Json linha(int64_t id) { return *loja.pool().obter().linha("SELECT * FROM utilizadores WHERE id = ?", {id}); }
  int64_t contar(const std::string& sql) { return *loja.pool().obter().inteiro(sql); }
  // The whole access log in order of writing, including the rows of real sign-ins. Tests that
  // index into it must count the logins they made first.
  std::vector<std::string> acessos() {
    std::vector<std::string> r;
    auto st = loja.pool().obter().consultar("SELECT evento || '|' || login || '|' || detalhe FROM acessos ORDER BY id");
    while (st.passo()) r.push_back(st.texto(0));
    return r;
  }
  bool tem_sessao(const teste::Aparelho& a) { return loja.chamar_em(a, "auth.sessao").is_object(); }
};

TEST_F(Utilizadores, GuardarRecusasPorOrdem) {
  // Gives the case of an administrator tied to store 2 an existing store; otherwise it would stop
  // at the invalid store rule.
  loja.pool().obter().executar("INSERT INTO armazens (id, nome) VALUES (2, 'Loja 2')");
  // Many cases break two rules at once, and the expected message shows which is checked first. An
  // unknown profile wins over an empty name, and a PIN of bad form wins over a wrong store. The
  // password and login rules swap places: for a new account the short password is reported before
  // the taken login, while for an existing one the taken login comes first. PINs are trimmed
  // before comparison, so " 1111 " collides with Ana's, and digits outside ASCII are refused.
  struct Caso {
    Json params;
    std::string erro;
  } casos[] = {
      {novo("rui", {{"perfil", "XPTO"}, {"nome", ""}}), "Perfil inválido."},
      {novo("rui", {{"perfil", "caixa"}}), "Perfil inválido."},
      {novo("rui", {{"nome", " \t"}, {"id", 999}}), "Nome e utilizador são obrigatórios."},
      {novo(" "), "Nome e utilizador são obrigatórios."},
      {novo("rui", {{"id", 999}, {"permissoes", {"x"}}}), "Registo não encontrado."},
      {novo("admin", {{"id", 1}, {"ativo", false}, {"pin", "1"}}), kUltimoAdmin},
      {novo("admin", {{"id", 1}, {"perfil", "GESTOR"}}), kUltimoAdmin},
      {novo("rui", {{"permissoes", {"clientes", "sistema.Utilizadores"}}, {"pin", "1"}}),
       "Permissão desconhecida: sistema.Utilizadores"},
      {novo("rui", {{"pin", "12a4"}, {"armazem_id", 99}}), kPin},
      {novo("rui", {{"pin", "123"}}), kPin},
      {novo("rui", {{"pin", "123456789"}}), kPin},
      {novo("rui", {{"pin", "١٢٣٤"}}), kPin},
      {novo("rui", {{"pin", " 1111 "}, {"armazem_id", 99}}),
       "Este PIN já é usado por outro utilizador. Escolha outro."},
      {novo("rui", {{"armazem_id", 99}, {"senha", ""}}), "Loja (armazém) inválida."},
      {novo("rui", {{"armazem_id", 2}, {"perfil", "ADMIN"}}),
       "Um administrador vê todas as lojas: deixe a loja vazia."},
      {novo("rui", {{"senha", nullptr}}), "A senha deve ter pelo menos 6 caracteres."},
      {novo("rui", {{"senha", "abc"}, {"login", "ANA"}}), "A senha deve ter pelo menos 6 caracteres."},
      {novo("rui", {{"senha", "zzzzzzz"}}), "Escolha uma senha menos previsível."},
      {novo("ANA"), "Já existe um utilizador com este nome de acesso."},
      {novo("ADMIN", {{"id", ana}, {"senha", "abc"}}), "Já existe um utilizador com este nome de acesso."},
      {novo("ana", {{"id", ana}, {"senha", "abc"}}), "A senha deve ter pelo menos 6 caracteres."},
  };
  // Full rows in a fixed order, so that any column touched by a refused call shows up in the
  // comparison.
  const Json antes = loja.pool().obter().linhas("SELECT * FROM utilizadores ORDER BY id");
  for (const auto& c : casos) EXPECT_EQ(loja.erro("utilizadores.guardar", c.params), c.erro) << c.params.dump();
  // A refused call leaves everything as it was, and audits nothing.
  EXPECT_EQ(loja.pool().obter().linhas("SELECT * FROM utilizadores ORDER BY id"), antes);
  // Rows of the migration are left out because they do not come from these calls.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM auditoria WHERE acao <> 'MIGRACAO'"), 0);
  loja.entrar_com({"clientes"});
  EXPECT_EQ(loja.erro("utilizadores.guardar", novo("rui")), "Sem permissão para esta operação.");
  loja.sair();
  EXPECT_EQ(loja.erro("utilizadores.listar"), "Sessão inválida. Inicie sessão novamente.");
}

TEST_F(Utilizadores, CriarEAlterar) {
  // Name, login and PIN are stored without their outer spaces, and a discount limit of 150 is cut
  // to 100.
  int64_t rui = loja.chamar("utilizadores.guardar",
                            novo(" rui ", {{"nome", " Rui Sá "}, {"pin", " 4321 "}, {"limite_desconto", 150}}))["id"];
  Json l = linha(rui);
  EXPECT_EQ(l["nome"], "Rui Sá");
  EXPECT_EQ(l["login"], "rui");
  EXPECT_EQ(l["ativo"], 1);
  // The request does not mention mudar_senha: with a password set by the administrator it defaults
  // to 1, so the user must choose a new one.
  EXPECT_EQ(l["mudar_senha"], 1);
  EXPECT_EQ(l["limite_desconto"], 100.0);
  EXPECT_EQ(l["permissoes"], nullptr);
  EXPECT_EQ(l["senha_alterada_em"], teste::kAgoraDeTeste);
  EXPECT_TRUE(acesso::verificar_senha("boa-senha-1", l["senha_hash"].get<std::string>()));
  // The hash is of the trimmed PIN; hashing " 4321 " as sent would fail here.
  EXPECT_TRUE(acesso::verificar_senha("4321", l["pin_hash"].get<std::string>()));

  // The edits build on each other, and colunas and esperado pair up by index. A blank PIN keeps
  // the old one, while "-" removes it. An empty permission list is stored as "[]" and differs from
  // null, which clears the column. An omitted store is also cleared: the fourth case turns 1 back
  // into null. A new password sets mudar_senha to 1 unless the request says false.
  struct Caso {
    Json extra;
    std::vector<std::string> colunas;
    Json esperado;
  } casos[] = {
      {{{"limite_desconto", -5}, {"pin", "   "}, {"mudar_senha", false}, {"senha", nullptr}},
       {"limite_desconto", "mudar_senha", "tem_pin"},
       {0.0, 0, 1}},
      {{{"pin", "-"}, {"permissoes", Json::array()}, {"senha", ""}}, {"tem_pin", "permissoes"}, {0, "[]"}},
      {{{"permissoes", nullptr}, {"armazem_id", 1}, {"senha", "outra-senha"}},
       {"permissoes", "armazem_id", "mudar_senha"},
       {nullptr, 1, 1}},
      {{{"senha", "mais-outra"}, {"mudar_senha", false}}, {"armazem_id", "mudar_senha"}, {nullptr, 0}},
      {{{"ativo", false}, {"senha", nullptr}, {"mudar_senha", true}}, {"ativo", "mudar_senha"}, {0, 1}},
  };
  for (const auto& c : casos) {
    Json p = novo("rui", c.extra);
    p["id"] = rui;
    // A null password in the table means that the field is not sent at all. An existing account
    // may be saved without one, unlike a new account.
    if (c.extra.contains("senha") && c.extra["senha"].is_null()) p.erase("senha");
    EXPECT_EQ(loja.chamar("utilizadores.guardar", p), Json({{"id", rui}}));
    // The SQL turns the hash into 0 or 1, so the cases can state whether a PIN exists without
    // knowing the hash.
    Json r = *loja.pool().obter().linha(
        "SELECT limite_desconto, mudar_senha, pin_hash IS NOT NULL AS tem_pin, permissoes, armazem_id, ativo FROM "
        "utilizadores WHERE id = ?",
        {rui});
    for (size_t i = 0; i < c.colunas.size(); ++i) EXPECT_EQ(r[c.colunas[i]], c.esperado[i]) << c.extra.dump();
  }
  // The last edit sent no password, so the one from the edit before must still hold.
  EXPECT_TRUE(acesso::verificar_senha("mais-outra", linha(rui)["senha_hash"].get<std::string>()));
  EXPECT_EQ(linha(rui)["senha_alterada_em"], teste::kAgoraDeTeste);

  // Each save writes the service's own row and one change row from the call frame.
  std::vector<std::string> proprias;
  auto st = loja.pool().obter().consultar("SELECT detalhe FROM auditoria WHERE acao = 'UTILIZADOR' ORDER BY id");
  while (st.passo()) proprias.push_back(st.texto(0));
  // One creation and five edits.
  EXPECT_EQ(proprias.size(), 6u);
  EXPECT_EQ(proprias[0], "Criado rui (CAIXA)");
  EXPECT_EQ(proprias[1], "Alterado rui (CAIXA)");
  EXPECT_EQ(contar("SELECT COUNT(*) FROM auditoria WHERE entidade = 'utilizadores'"), 6);
}

TEST_F(Utilizadores, PinsUnicosEntreOsActivos) {
  int64_t rui = loja.chamar("utilizadores.guardar", novo("rui"))["id"];
  // An account does not collide with itself when its own PIN is sent again.
  Json p = novo("ana", {{"id", ana}, {"pin", "1111"}});
  p.erase("senha");
  EXPECT_EQ(loja.chamar("utilizadores.guardar", p)["id"], ana);  // its own PIN again
  Json q = novo("rui", {{"id", rui}, {"pin", "1111"}});
  EXPECT_EQ(loja.erro("utilizadores.guardar", q), "Este PIN já é usado por outro utilizador. Escolha outro.");
  // Deactivated directly in the table, so nothing else changes between the two tries. The same
  // request then passes, because the PINs of inactive accounts are not compared.
  loja.pool().obter().executar("UPDATE utilizadores SET ativo = 0 WHERE id = ?", {ana});
  EXPECT_EQ(loja.chamar("utilizadores.guardar", q)["id"], rui);
}

TEST_F(Utilizadores, SegundoAdministradorPermiteTirarOPrimeiro) {
  int64_t chefe = loja.chamar("utilizadores.guardar", novo("chefe", {{"perfil", "ADMIN"}}))["id"];
  Json p = novo("admin", {{"id", 1}, {"perfil", "GESTOR"}});
  p.erase("senha");
  // Allowed now that chefe is a second active administrator.
  EXPECT_EQ(loja.chamar("utilizadores.guardar", p)["id"], 1);
  Json q = novo("chefe", {{"id", chefe}, {"perfil", "ADMIN"}, {"ativo", false}});
  // The roles are reversed: chefe is the only one left. The caller's own row is already GESTOR,
  // yet the call still reaches this rule and is not stopped by a permission error.
  EXPECT_EQ(loja.erro("utilizadores.guardar", q), kUltimoAdmin);
}

TEST_F(Utilizadores, DesactivarTerminaAsSessoesDoUtilizador) {
  teste::Aparelho tablet{"token-tablet"}, telefone{"token-telefone", true};
  loja.chamar_em(tablet, "auth.login", {{"login", "ana"}, {"senha", "senha-certa"}});
  loja.chamar_em(telefone, "auth.login", {{"login", "ana"}, {"senha", "senha-certa"}});
  Json p = novo("ana", {{"id", ana}});
  // Without the password field, only the active flag can explain a session that ends.
  p.erase("senha");
  loja.chamar("utilizadores.guardar", p);  // still active: sessions stay
  EXPECT_TRUE(tem_sessao(tablet));
  // The earlier save left the flag out, which counts as active.
  p["ativo"] = false;
  loja.chamar("utilizadores.guardar", p);
  EXPECT_FALSE(tem_sessao(tablet));
  EXPECT_FALSE(tem_sessao(telefone));
  EXPECT_TRUE(loja.chamar("auth.sessao").is_object());  // the administrator's own
}

TEST_F(Utilizadores, DesactivarAPropriaContaTerminaTambemEstaSessao) {
  int64_t chefe = loja.criar_utilizador(teste::NovoUtilizador("chefe").com_nome("Chefe").com_perfil("ADMIN"));
  Json p = novo("chefe", {{"id", chefe}, {"perfil", "ADMIN"}, {"ativo", false}});
  p.erase("senha");
  teste::Aparelho tablet{"token-tablet"};
  // The account deactivates itself once from the window and once from the tablet, since the
  // caller's session is held in a different place in each. The call must still return its id, and
  // afterwards both sessions are gone.
  for (bool do_tablet : {false, true}) {
    // Needed for the second pass, as the first one leaves the account inactive and unable to sign
    // in.
    loja.pool().obter().executar("UPDATE utilizadores SET ativo = 1 WHERE id = ?", {chefe});
    loja.chamar_em(tablet, "auth.login", {{"login", "chefe"}, {"senha", "senha-certa"}});
    loja.entrar("chefe", "senha-certa");
    EXPECT_EQ(do_tablet ? loja.chamar_em(tablet, "utilizadores.guardar", p)["id"]
                        : loja.chamar("utilizadores.guardar", p)["id"],
              chefe);
    EXPECT_FALSE(tem_sessao(tablet)) << do_tablet;
    EXPECT_EQ(loja.chamar("auth.sessao"), Json(nullptr)) << do_tablet;
  }
}

TEST_F(Utilizadores, ListaSemSegredos) {
  // Gives Ana a two-step secret, so the search at the end has something to find if the list leaks
  // it.
  teste::ligar_dois_passos(loja.pool(), ana);
  // The lockout ends at 10:30, after the test clock's 10:15, so it is still shown. The origin id
  // is what makes importado true.
  loja.pool().obter().executar(
      "UPDATE utilizadores SET bloqueado_ate = '2025-03-07T10:30:00', tentativas = 2, permissoes = '[\"clientes\"]', "
      "email = 'a@b', telefone = '923', id_origem = '7', foto = 'data:image/png;base64,AA' WHERE id = ?",
      {ana});
  int64_t rui = loja.criar_utilizador(teste::NovoUtilizador("rui").com_nome("Rui").com_perfil("SEM"));
  // Ended before the clock's present time, so the list must show null although the column is
  // filled.
  loja.pool().obter().executar("UPDATE utilizadores SET bloqueado_ate = '2025-03-07T10:00:00' WHERE id = ?", {rui});
  Json l = loja.chamar("utilizadores.listar");
  ASSERT_EQ(l.size(), 3u);  // by name: Administrador, Ana Lima, Rui
  const Json& a = l[1];
  // Comparing the exact set of keys makes the test fail as soon as a new column reaches the
  // answer.
  std::vector<std::string> chaves;
  for (auto it = a.begin(); it != a.end(); ++it) chaves.push_back(it.key());
  EXPECT_EQ(chaves, (std::vector<std::string>{"armazem_id", "ativo", "bloqueado_ate", "criado_em", "dois_passos",
                                              "foto", "id", "importado", "limite_desconto", "login", "mudar_senha",
                                              "nome", "perfil", "perfil_descricao", "permissoes", "permissoes_proprias",
                                              "tem_pin", "tentativas", "ultimo_acesso"}));
  EXPECT_EQ(a["bloqueado_ate"], "2025-03-07T10:30:00");
  EXPECT_EQ(a["dois_passos"], true);
  EXPECT_EQ(a["tem_pin"], true);
  EXPECT_EQ(a["importado"], true);
  EXPECT_EQ(a["permissoes"], Json({"clientes"}));
  EXPECT_EQ(a["permissoes_proprias"], true);
  EXPECT_EQ(a["perfil_descricao"], "Caixa (POS)");
  EXPECT_EQ(a["foto"], "data:image/png;base64,AA");
  EXPECT_EQ(l[2]["bloqueado_ate"], nullptr);  // a lockout that has ended
  EXPECT_EQ(l[2]["perfil_descricao"], nullptr);
  EXPECT_EQ(l[2]["dois_passos"], false);
  // The administrator's permissions are listed in full, so this number changes with the set of
  // permissions.
  EXPECT_EQ(l[0]["permissoes"].size(), 50u);
  const std::string texto = l.dump();
  for (const char* segredo : {"argon2", "mcs1:", "senha_hash", "pin_hash", "totp", "a@b"})
    EXPECT_EQ(texto.find(segredo), std::string::npos) << segredo;
}

TEST_F(Utilizadores, AuditoriaSemSegredos) {
  auto dp = teste::ligar_dois_passos(loja.pool(), ana);
  // Changes PIN and password together, so both hashes are replaced while the audit is recording
  // the save.
  Json p = novo("ana", {{"id", ana}, {"pin", "2222"}, {"senha", "senha-nova-1"}});
  loja.chamar("utilizadores.guardar", p);
  loja.chamar("utilizadores.guardar", novo("rui", {{"pin", "3333"}}));
  Json linhas = loja.chamar("auditoria.listar", {{"de", "2000-01-01"}, {"ate", "2100-01-01"}});
  // Searches the raw table as well as the method's answer: a secret that was stored but hidden by
  // the listing would otherwise go unnoticed.
  const std::string texto = linhas.dump() + loja.pool().obter().linhas("SELECT * FROM auditoria").dump();
  // Proves that there is audit text to search; with an empty answer the checks below would pass
  // for nothing.
  EXPECT_NE(texto.find("utilizadores"), std::string::npos);
  for (const std::string& segredo :
       {std::string("argon2"), std::string("mcs1:"), dp.segredo, std::string("senha-nova-1")})
    EXPECT_EQ(texto.find(segredo), std::string::npos) << segredo;
}

TEST_F(Utilizadores, RedefinirSenha) {
  teste::Aparelho tablet{"token-tablet"}, telefone{"token-telefone", true};
  loja.chamar_em(tablet, "auth.login", {{"login", "ana"}, {"senha", "senha-certa"}});
  loja.chamar_em(telefone, "auth.login", {{"login", "ana"}, {"senha", "senha-certa"}});
  // Set after the two sign-ins, so the lockout cannot get in their way.
  loja.pool().obter().executar(
      "UPDATE utilizadores SET tentativas = 5, bloqueado_ate = '2025-03-07T11:00:00' WHERE id = ?", {ana});
  // Without a usable password one is generated, and blanks count as none. It has 8 characters, or
  // as many as the policy asks when that is more, here 12. The pattern leaves out I, O, i, l, o, 0
  // and 1, which are easily confused when read aloud or copied. A given password is trimmed and
  // returned.
  struct Caso {
    std::string senha_min;
    Json params;
    std::string senha;  // a regular expression
  } casos[] = {
      {"6", {{"id", ana}}, "[A-HJ-NP-Za-hj-km-np-z2-9]{8}"},
      {"12", {{"id", ana}, {"senha", "  "}}, "[A-HJ-NP-Za-hj-km-np-z2-9]{12}"},
      {"6", {{"id", ana}, {"senha", " a-minha-senha "}}, "a-minha-senha"},
  };
  for (const auto& c : casos) {
    // An UPDATE only works because a new test shop already holds this row; without it the second
    // case would still get 8 characters.
    loja.pool().obter().executar("UPDATE config SET valor = ? WHERE chave = 'seguranca.senha_min'", {c.senha_min});
    Json r = loja.chamar("utilizadores.redefinirSenha", c.params);
    EXPECT_EQ(r["login"], "ana");
    EXPECT_TRUE(std::regex_match(r["senha"].get<std::string>(), std::regex(c.senha))) << r["senha"];
    Json l = linha(ana);
    EXPECT_TRUE(acesso::verificar_senha(r["senha"].get<std::string>(), l["senha_hash"].get<std::string>()));
    EXPECT_EQ(l["mudar_senha"], 1);
    EXPECT_EQ(l["tentativas"], 0);
    EXPECT_EQ(l["bloqueado_ate"], nullptr);
  }
  EXPECT_FALSE(tem_sessao(tablet));
  EXPECT_FALSE(tem_sessao(telefone));
  // Rows 0 and 1 are the sign-ins of tablet and phone. The first reset ends both sessions, so the
  // second finds none.
  EXPECT_EQ(acessos()[2], "SENHA_REDEFINIDA|ana|por Administrador; 2 sessão(ões) terminada(s)");
  EXPECT_EQ(acessos()[3], "SENHA_REDEFINIDA|ana|por Administrador; 0 sessão(ões) terminada(s)");
  // The last case put the minimum back to 6, which is the number in the message.
  EXPECT_EQ(loja.erro("utilizadores.redefinirSenha", {{"id", ana}, {"senha", "abc"}}),
            "A senha deve ter pelo menos 6 caracteres.");
  EXPECT_EQ(loja.erro("utilizadores.redefinirSenha", {{"id", 999}}), "Utilizador não encontrado.");
}

TEST_F(Utilizadores, RedefinirAPropriaSenhaGuardaEstaSessao) {
  int64_t chefe = loja.criar_utilizador(teste::NovoUtilizador("chefe").com_nome("Chefe").com_perfil("ADMIN"));
  teste::Aparelho tablet{"token-tablet"};
  loja.chamar_em(tablet, "auth.login", {{"login", "chefe"}, {"senha", "senha-certa"}});
  loja.entrar("chefe", "senha-certa");
  // The window is the caller and keeps its session; only the tablet's is ended and counted.
  EXPECT_EQ(loja.chamar("utilizadores.redefinirSenha", {{"id", chefe}})["login"], "chefe");
  EXPECT_FALSE(tem_sessao(tablet));
  EXPECT_EQ(loja.chamar("auth.sessao")["id"], chefe);
  EXPECT_EQ(acessos().back(), "SENHA_REDEFINIDA|chefe|por Chefe; 1 sessão(ões) terminada(s)");
}

TEST_F(Utilizadores, Desbloquear) {
  loja.pool().obter().executar(
      "UPDATE utilizadores SET tentativas = 5, bloqueado_ate = '2025-03-07T11:00:00' WHERE id = ?", {ana});
  EXPECT_EQ(loja.chamar("utilizadores.desbloquear", {{"id", ana}}), nullptr);
  EXPECT_EQ(linha(ana)["tentativas"], 0);
  EXPECT_EQ(linha(ana)["bloqueado_ate"], nullptr);
  // Unlocking an account that is not locked succeeds too and writes its own row; the unknown field
  // is ignored.
  EXPECT_EQ(loja.chamar("utilizadores.desbloquear", {{"id", ana}, {"senha", "ignorada"}}), nullptr);
  EXPECT_EQ(acessos(),
            (std::vector<std::string>{"DESBLOQUEIO|ana|por Administrador", "DESBLOQUEIO|ana|por Administrador"}));
  EXPECT_EQ(loja.erro("utilizadores.desbloquear", {{"id", 999}}), "Utilizador não encontrado.");
}

}  // namespace
}  // namespace mercalo
