/*
 * Exercises the access profiles: how a code is made from a name, what is stored on saving, what is
 * refused, and what the list shows. A profile saved without a code is new and gets a free code;
 * with a code, an existing one is changed. Several tests read the `perfis` row directly, because
 * the stored value and the listed one can differ: a NULL or unreadable list is stored as it is but
 * shown as the profile's defaults. Others write rows by SQL to plant values that the calls would
 * refuse.
 */
#include "services/acesso/perfis.h"

#include <gtest/gtest.h>

#include "apoio/loja_de_teste.h"
#include "state/permissoes.h"

namespace mercalo {
namespace {

class Perfis : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  void SetUp() override { loja.entrar_como_admin(); }
  Json perfil(const std::string& codigo) {
    // Expects the row to exist, since the result is dereferenced. `permissoes` comes back as the
    // raw column text, hence the quoted lists in the expectations.
    return *loja.pool().obter().linha("SELECT descricao, nivel, permissoes FROM perfis WHERE codigo = ?", {codigo});
  }
  std::vector<std::string> auditoria(const char* acao) {
    std::vector<std::string> r;
    // In SQL, joining with a NULL gives NULL, so without the COALESCE a row lacking an entity or
    // record would lose its detail as well.
    auto st = loja.pool().obter().consultar(
        "SELECT COALESCE(detalhe, '') || '|' || COALESCE(entidade, '') || '|' || COALESCE(registo_id, '') FROM "
        "auditoria WHERE acao = ? ORDER BY id",
        {acao});
    while (st.passo()) r.push_back(st.texto(0));
    return r;
  }
};

TEST_F(Perfis, CodigoFeitoDoNome) {
  // Spaces and symbols each become one "_" and runs are not merged: in "Caixa nº 2" the space, the
  // "º" and the next space give "N__2". The ends are trimmed before the cut at 20, which is why a
  // "_" left by the cut stays. If nothing remains, the code is PERFIL. Some letters grow on the
  // way, as "ß" to "SS".
  const std::pair<const char*, const char*> casos[] = {
      {"Contabilista", "CONTABILISTA"},
      {"Gestão de Armazém", "GESTAO_DE_ARMAZEM"},
      {" Caixa nº 2 ", "CAIXA_N__2"},
      {"¿¡ ... !?", "PERFIL"},
      {"", "PERFIL"},
      {"Responsável de loja e armazém", "RESPONSAVEL_DE_LOJA_"},  // cut at 20, "_" kept
      {"àçéíóúâêôãõ", "ACEIOUAEOAO"},
      {"Über Ñandú È", "BER__ANDU"},  // other accents become "_", trimmed at the ends
      {"straße", "STRASSE"},
      {"ﬁ", "FI"},
      {"ŉ1", "N1"},
  };
  for (const auto& [nome, codigo] : casos) EXPECT_EQ(servicos::codigo_base_perfil(nome), codigo) << nome;
}

TEST_F(Perfis, NovosPerfisComCodigoLivre) {
  // The cases depend on their order. All of the first three names reduce to the same base, so each
  // later one finds the earlier codes taken and moves to the next number.
  const std::pair<const char*, const char*> casos[] = {
      {"Contabilista", "CONTABILISTA"},
      {"contabilista", "CONTABILISTA_2"},
      {"Contabilista!", "CONTABILISTA_3"},
      {"...", "PERFIL"},
      {"?", "PERFIL_2"},
  };
  for (const auto& [nome, codigo] : casos)
    EXPECT_EQ(loja.chamar("perfis.guardar", {{"descricao", nome}, {"nivel", 1}}), Json({{"codigo", codigo}})) << nome;
  // Only the code is normalised; the name is stored as it was typed.
  EXPECT_EQ(perfil("CONTABILISTA_2")["descricao"], "contabilista");
}

TEST_F(Perfis, NivelEPermissoes) {
  const std::string caixa = json_compacto(Json(permissoes_padrao("CAIXA")));
  // Levels are brought into the range 1 to 2: 0 and -4 become 1, 3 and 7 become 2. A new profile
  // with a missing or null list starts with the CAIXA permissions, while an empty list is
  // respected as granting nothing. Repeated permissions are stored as sent.
  struct Caso {
    Json params;
    Json guardado;  // descricao, nivel, permissoes of the saved row
  } casos[] = {
      {{{"descricao", " Armazém "}, {"nivel", 0}}, {{"descricao", "Armazém"}, {"nivel", 1}, {"permissoes", caixa}}},
      {{{"descricao", "B"}, {"nivel", -4}, {"permissoes", nullptr}},
       {{"descricao", "B"}, {"nivel", 1}, {"permissoes", caixa}}},
      {{{"descricao", "C"}, {"nivel", 3}, {"permissoes", {"clientes", "clientes"}}},
       {{"descricao", "C"}, {"nivel", 2}, {"permissoes", R"(["clientes","clientes"])"}}},
      {{{"descricao", "D"}, {"nivel", 7}, {"permissoes", Json::array()}},
       {{"descricao", "D"}, {"nivel", 2}, {"permissoes", "[]"}}},
  };
  for (const auto& c : casos) {
    std::string codigo = loja.chamar("perfis.guardar", c.params)["codigo"];
    EXPECT_EQ(perfil(codigo), c.guardado) << c.params.dump();
  }
  // An own profile saved again without a list grants nothing.
  loja.chamar("perfis.guardar", {{"codigo", " C "}, {"descricao", "Cê"}, {"nivel", 1}});
  // The code " C " was trimmed and found the existing profile. The missing list is stored as "[]",
  // not as the CAIXA defaults that a new profile would get.
  EXPECT_EQ(perfil("C"), Json({{"descricao", "Cê"}, {"nivel", 1}, {"permissoes", "[]"}}));
  // A system profile keeps its name and level; no list takes it back to its default.
  loja.chamar("perfis.guardar",
              {{"codigo", "GESTOR"}, {"descricao", "Chefe"}, {"nivel", 1}, {"permissoes", {"clientes"}}});
  EXPECT_EQ(perfil("GESTOR"), Json({{"descricao", "Gestor"}, {"nivel", 2}, {"permissoes", R"(["clientes"])"}}));
  loja.chamar("perfis.guardar", {{"codigo", "GESTOR"}, {"descricao", "Chefe"}, {"nivel", 1}});
  // The column goes back to NULL, not to a copy of the default list, so the defaults are worked
  // out when the profile is read.
  EXPECT_EQ(perfil("GESTOR"), Json({{"descricao", "Gestor"}, {"nivel", 2}, {"permissoes", nullptr}}));
}

TEST_F(Perfis, GuardarRecusas) {
  // Permissions and codes are compared with their case: "Clientes" is unknown, and "admin" is
  // simply not found, whereas "ADMIN" exists and is refused for being the administrator's.
  struct Caso {
    Json params;
    std::string erro;
  } casos[] = {
      {{{"descricao", "  "}, {"nivel", 1}}, "Indique o nome do perfil."},
      {{{"descricao", "X"}, {"nivel", 1}, {"permissoes", {"clientes", "Clientes"}}},
       "Permissão desconhecida: Clientes"},
      {{{"codigo", "ADMIN"}, {"descricao", "X"}, {"nivel", 1}},
       "O perfil Administrador tem sempre todas as permissões."},
      {{{"codigo", "admin"}, {"descricao", "X"}, {"nivel", 1}}, "Perfil não encontrado."},
      {{{"codigo", "NADA"}, {"descricao", "X"}, {"nivel", 1}}, "Perfil não encontrado."},
  };
  for (const auto& c : casos) EXPECT_EQ(loja.erro("perfis.guardar", c.params), c.erro) << c.params.dump();
  // Still the three built-in profiles: no refused save left a row behind.
  EXPECT_EQ(*loja.pool().obter().inteiro("SELECT COUNT(*) FROM perfis"), 3);
  // Replaces the administrator's session, so it has to come last. Deleting "X", which doesn't
  // exist, still answers with the permission error: the right is checked before the profile is
  // looked up.
  loja.entrar_com({"clientes"});
  EXPECT_EQ(loja.erro("perfis.listar"), "Sem permissão para esta operação.");
  EXPECT_EQ(loja.erro("perfis.eliminar", {{"codigo", "X"}}), "Sem permissão para esta operação.");
}

TEST_F(Perfis, Eliminar) {
  loja.chamar("perfis.guardar", {{"descricao", "Armazém"}, {"nivel", 1}});
  loja.criar_utilizador(teste::NovoUtilizador("a").com_perfil("ARMAZEM"));
  loja.criar_utilizador(teste::NovoUtilizador("b").com_perfil("ARMAZEM"));
  // Deleting takes the code as it is, so " ARMAZEM" with its space is not found, although saving
  // trims it. The last case counts the two users created above.
  struct Caso {
    std::string codigo, erro;
  } casos[] = {
      {"CAIXA", "Os perfis de origem não se eliminam."},
      {" ARMAZEM", "Perfil não encontrado."},
      {"ARMAZEM", "2 utilizador(es) usam este perfil: mude-lhes o perfil antes de o eliminar."},
  };
  for (const auto& c : casos) EXPECT_EQ(loja.erro("perfis.eliminar", {{"codigo", c.codigo}}), c.erro) << c.codigo;
  // Moves both users away by SQL, which removes the only obstacle to deleting the profile.
  loja.pool().obter().executar("UPDATE utilizadores SET perfil = 'CAIXA' WHERE perfil = 'ARMAZEM'");
  EXPECT_EQ(loja.chamar("perfis.eliminar", {{"codigo", "ARMAZEM"}}), nullptr);
  EXPECT_EQ(*loja.pool().obter().inteiro("SELECT COUNT(*) FROM perfis WHERE codigo = 'ARMAZEM'"), 0);
  // The service's own rows; the change rows come from the call frame, one per call.
  EXPECT_EQ(auditoria("PERFIL"), (std::vector<std::string>{"Perfil ARMAZEM guardado||", "Perfil ARMAZEM eliminado||"}));
  // One row for the save and one for the deletion; the three refused deletions added none.
  EXPECT_EQ(*loja.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria WHERE entidade = 'perfis'"), 2);
}

TEST_F(Perfis, Lista) {
  // Plants a short list for ADMIN to show that it doesn't narrow what the administrator is listed
  // with.
  loja.pool().obter().executar("UPDATE perfis SET permissoes = '[\"clientes\"]' WHERE codigo = 'ADMIN'");
  loja.chamar("perfis.guardar", {{"descricao", "Zeladoria"}, {"nivel", 1}, {"permissoes", {"clientes"}}});
  loja.chamar("perfis.guardar", {{"descricao", "Armazém"}, {"nivel", 2}});
  loja.pool().obter().executar(
      "UPDATE perfis SET permissoes = '[\"clientes\",\"inventada\",\"escola\"]' WHERE codigo = 'ZELADORIA'");
  // This text is not JSON. The list then falls back to the GESTOR defaults, yet still marks the
  // profile as customised because the column is not NULL.
  loja.pool().obter().executar("UPDATE perfis SET permissoes = 'nada' WHERE codigo = 'GESTOR'");
  loja.criar_utilizador(teste::NovoUtilizador("a").com_perfil("GESTOR"));
  Json l = loja.chamar("perfis.listar");
  std::vector<std::string> codigos;
  for (const auto& p : l) codigos.push_back(p["codigo"]);
  // The built-in profiles come first and the shop's own after them, not in order of creation:
  // Zeladoria was saved before Armazém but is listed last.
  EXPECT_EQ(codigos, (std::vector<std::string>{"ADMIN", "GESTOR", "CAIXA", "ARMAZEM", "ZELADORIA"}));
  EXPECT_EQ(l[0]["permissoes"].size(), 50u);
  EXPECT_EQ(l[0]["personalizado"], true);
  EXPECT_EQ(l[1], Json({{"codigo", "GESTOR"},
                        {"descricao", "Gestor"},
                        {"nivel", 2},
                        {"sistema", true},
                        {"personalizado", true},
                        {"permissoes", permissoes_padrao("GESTOR")},
                        {"utilizadores", 1}}));
  EXPECT_EQ(l[2]["personalizado"], false);
  // The unknown "inventada" is dropped on reading, and the known permissions around it keep their
  // order.
  EXPECT_EQ(l[4]["permissoes"], Json({"clientes", "escola"}));
  EXPECT_EQ(l[4]["sistema"], false);
  EXPECT_EQ(l[0]["utilizadores"], 1);  // the shop's administrator
}

}  // namespace
}  // namespace mercalo
